#pragma once

#include <QString>

#include <cstdint>

namespace tt {

// The lock server's state as the controller and the views see it.
struct ServerState {
    enum class Kind { listening, failed, starting };

    Kind kind = Kind::starting;
    std::uint16_t port = 0; // listening only
    QString message;        // failed only

    static ServerState listening(std::uint16_t port) { return {Kind::listening, port, {}}; }
    static ServerState failed(const QString &message) { return {Kind::failed, 0, message}; }
    static ServerState starting() { return {}; }

    bool operator==(const ServerState &) const = default;
};

} // namespace tt
