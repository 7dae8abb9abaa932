#pragma once

#include "server/ConnectionContext.h"
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"
#include "server/Reply.h"
#include "server/ServerState.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>
#include <unistd.h>

class QSocketNotifier;

namespace tt {

class PeerOwner;

// Minimal HTTP/1.1 server on 127.0.0.1: one request per connection, no keep-alive, request
// bodies never read. Only clients the kernel names as this user's or root's are served; every
// other one is answered 403 whatever it asks. Lives on the thread that creates it (the main
// thread): the handler, the state callback and all socket work (non-blocking, one epoll set) run
// there, from its event loop.
class HTTPServer : public QObject
{
    Q_OBJECT

public:
    // The handler answers through the reply, now or later, from any thread; answers after the
    // connection or the server has gone are dropped.
    using Handler =
        std::function<void(const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply>)>;
    using StateCallback = std::function<void(const ServerState &)>;

    HTTPServer(std::vector<std::uint16_t> ports, StateCallback onState, Handler handler, QObject *parent = nullptr);
    ~HTTPServer() override;

    // Tries the ports in order. Reports listening(port) or, once every port failed,
    // failed(message) through onState, always from the event loop, never from inside start().
    void start();

    // Closes the listener and every open connection at once; pending replies become no-ops.
    void stop();
    // The end of the process: stops listening, answers every request still open with
    // Reply::shuttingDown(), writes the answers for at most `budget` (the event loop is not
    // needed) and closes every connection. Replies given before keep their own answers.
    void shutDown(std::chrono::milliseconds budget);

    // The port being listened on, if any.
    std::optional<std::uint16_t> port() const;

    static std::optional<HTTPRequest> parse(const QString &head) { return HTTPRequest::parse(head); }

    // Reason phrases by status code; every other code is sent as "Status".
    static const std::map<int, QByteArray> reasons;
    static QByteArray reasonPhrase(int status);

    // The status line and the four header lines written before a response's body.
    static QByteArray head(const HTTPResponse &response);
    // The exact bytes written for a response: head, then body.
    static QByteArray serialize(const HTTPResponse &response) { return head(response) + response.body; }

private:
    struct Connection;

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
    void stopListening();
    // Sets the events the connection waits for (0: none); false when the epoll set refused it.
    bool await(Connection &connection, std::uint32_t events);
    void processEvents();

    std::vector<std::uint16_t> ports_;
    StateCallback onState_;
    Handler handler_;
    int listenFd_ = -1;
    std::optional<std::uint16_t> listeningPort_;
    // Bumped whenever listening stops: a state report still queued from before says nothing true.
    std::uint64_t listenGeneration_ = 0;
    sockaddr_in listenAddress_{};
    int epoll_ = -1; // every open connection's readiness, behind one notifier of the event loop
    QSocketNotifier *epollNotifier_ = nullptr;
    std::uint64_t nextConnectionId_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    uid_t ownUid_ = ::geteuid();
    std::unique_ptr<PeerOwner> peerOwner_;
};

} // namespace tt
