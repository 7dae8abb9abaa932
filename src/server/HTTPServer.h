#pragma once

#include "core/Json.h"
#include "server/HTTPRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>
#include <unistd.h>

class QSocketNotifier;

namespace tt {

class PeerOwner;

// One answer of the lock server.
struct HTTPResponse {
    int status = 200;
    QByteArray body;
    QString contentType;

    bool operator==(const HTTPResponse &) const = default;

    // The only kind of answer the system sends: compact JSON with sorted keys, unescaped
    // slashes and one trailing line feed ("{}" when the value cannot be written).
    static HTTPResponse json(int status, const Json &object);
};

// Shared between the server and the handler of one request: tells the handler when the client
// has gone away (closed its sending side or failed). Thread-safe.
class ConnectionContext
{
public:
    // Stores `callback` to run once when the client goes; runs it at once (outside the lock)
    // when the client is already gone. A later call replaces an earlier stored callback.
    void onClientGone(std::function<void()> callback);

    // Marks the client gone and runs the stored callback, if any, outside the lock. The server
    // calls it; so does anything that stands in for the server (the renderer, tests).
    void markGone();

    // Drops a stored callback without running it; the gone flag stays as it is.
    void clearCallback();

    bool isGone() const;

private:
    mutable std::mutex mutex_;
    bool gone_ = false;
    std::function<void()> callback_;
};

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

// Minimal HTTP/1.1 server on 127.0.0.1: one request per connection, no keep-alive, request
// bodies never read. Clients of other users (root excepted) are answered 403 whatever they ask. Lives on the thread
// that creates it (the main thread): the handler, the state callback and all socket work (non-blocking, one epoll set)
// run there, from its event loop.
class HTTPServer : public QObject
{
    Q_OBJECT

public:
    // Delivers the handler's answer. Call it once, at any later time, best on the server's thread
    // (from another thread the answer is queued to it); calls after the first, or after the
    // connection or server is gone, do nothing.
    // Dropping every copy without calling it closes the connection without an answer.
    using Respond = std::function<void(HTTPResponse)>;
    using Handler = std::function<void(const HTTPRequest &, std::shared_ptr<ConnectionContext>, Respond)>;
    using StateCallback = std::function<void(const ServerState &)>;

    HTTPServer(std::vector<std::uint16_t> ports, StateCallback onState, Handler handler, QObject *parent = nullptr);
    ~HTTPServer() override;

    // Tries the ports in order. Reports listening(port) or, once every port failed,
    // failed(message) through onState, always from the event loop, never from inside start().
    void start();

    // Closes the listener and every open connection; pending responders become no-ops.
    void stop();

    // The port being listened on, if any.
    std::optional<std::uint16_t> port() const;

    static std::optional<HTTPRequest> parse(const QString &head) { return HTTPRequest::parse(head); }

    // Reason phrases by status code; every other code is sent as "Status".
    static const std::map<int, QByteArray> reasons;
    static QByteArray reasonPhrase(int status);

    // The exact bytes written for a response: status line, four header lines, body.
    static QByteArray serialize(const HTTPResponse &response);

private:
    struct Connection;
    struct Responder;

    void startAt(std::size_t index, const QString &lastError);
    void report(const ServerState &state);
    void acceptPending();
    // `ownUser`: the client runs as this process's user or as root.
    void accept(int fd, bool ownUser);
    void readHead(const std::shared_ptr<Connection> &connection);
    void dispatch(const std::shared_ptr<Connection> &connection, const QString &head);
    void watchClient(const std::shared_ptr<Connection> &connection);
    void deliver(const std::shared_ptr<Connection> &connection, const HTTPResponse &response);
    void send(const std::shared_ptr<Connection> &connection, const HTTPResponse &response);
    void flush(const std::shared_ptr<Connection> &connection);
    void close(const std::shared_ptr<Connection> &connection, bool drainInput);
    // Sets the events the connection waits for (0: none); false when the epoll set refused it.
    bool await(Connection &connection, std::uint32_t events);
    void processEvents();

    std::vector<std::uint16_t> ports_;
    StateCallback onState_;
    Handler handler_;
    int listenFd_ = -1;
    std::optional<std::uint16_t> listeningPort_;
    sockaddr_in listenAddress_{};
    int epoll_ = -1; // every open connection's readiness, behind one notifier of the event loop
    QSocketNotifier *epollNotifier_ = nullptr;
    std::uint64_t nextConnectionId_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    uid_t ownUid_ = ::geteuid();
    std::unique_ptr<PeerOwner> peerOwner_;
};

} // namespace tt
