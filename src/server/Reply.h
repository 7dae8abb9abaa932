#pragma once

#include "server/ConnectionContext.h"
#include "server/HTTPResponse.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace tt {

// The answer to one request: given at most once, from any thread, and always given. The first
// send() wins: it drops the connection's client-gone callback (a client that leaves after its
// answer cancels nothing) and hands the answer to the sink on the thread that made the reply,
// at once when sent from there, else queued to it. A reply dropped unanswered (whoever held it
// went away mid-request) answers shuttingDown().
class Reply
{
public:
    using Sink = std::function<void(HTTPResponse)>;

    explicit Reply(Sink sink, std::shared_ptr<ConnectionContext> context = nullptr);
    ~Reply();
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    // Does nothing when an answer was given before.
    void send(HTTPResponse response);
    bool answered() const { return m_answered.load(); }

    // 503 SHUTTING_DOWN: the server is stopping and the file was not locked; for an acquire
    // with the file and, when someone holds it, the holder.
    static HTTPResponse shuttingDown(const std::optional<QString> &file = std::nullopt,
                                     const std::optional<QString> &holder = std::nullopt);

private:
    void hand(HTTPResponse response);

    Sink m_sink;
    std::shared_ptr<ConnectionContext> m_context;
    QThread *m_home;
    std::atomic<bool> m_answered = false;
};

} // namespace tt
