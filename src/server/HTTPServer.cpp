#include "server/HTTPServer.h"

#include "core/Log.h"
#include "server/PeerOwner.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tt {

namespace {

// Id of the listening socket in the epoll set; connection ids start above it.
constexpr std::uint64_t listenerId = 0;

// Bytes written to one connection per turn of the event loop: a large answer (a /status over
// thousands of locks) goes out in slices, between which other clients are served.
constexpr qsizetype writeSlice = 64 * 1024;

// Accepts per readiness of the listening socket: under steady load there is always another
// connection waiting, and accepting without bound would starve the open connections.
constexpr int acceptBatch = 32;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct HTTPServer::Connection {
    enum class Phase { readingHead, handling, writing, closed };

    std::uint64_t id = 0;
    int fd = -1;
    std::uint32_t interest = 0; // epoll events waited for; 0 when not in the set
    Phase phase = Phase::readingHead;
    HeadReader reader;
    bool watching = false; // the one-byte client-gone watch is armed
    bool foreign = false;  // the kernel did not name the client as ours: its request is refused
    std::shared_ptr<ConnectionContext> context;
    std::weak_ptr<Reply> reply; // while handling
    QByteArray head;            // the answer: written head first, then body, without joining them
    QByteArray body;
    qsizetype written = 0;
};

const std::map<int, QByteArray> HTTPServer::reasons = {
    {200, "OK"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {423, "Locked"},
    {499, "Client Closed Request"},
};

QByteArray HTTPServer::reasonPhrase(int status)
{
    const auto it = reasons.find(status);
    return it == reasons.end() ? QByteArrayLiteral("Status") : it->second;
}

QByteArray HTTPServer::head(const HTTPResponse &response)
{
    QByteArray out;
    out.reserve(160);
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType.toUtf8() + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

HTTPServer::HTTPServer(std::vector<std::uint16_t> ports, StateCallback onState, Handler handler, QObject *parent)
    : QObject(parent), ports_(std::move(ports)), onState_(std::move(onState)), handler_(std::move(handler)),
      peerOwner_(std::make_unique<PeerOwner>())
{
    // One notifier for all connections: registering a notifier per short-lived connection with the
    // GLib event dispatcher left some of them unserved for seconds under load.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ >= 0) {
        epollNotifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
        connect(epollNotifier_, &QSocketNotifier::activated, this, &HTTPServer::processEvents);
    }
}

HTTPServer::~HTTPServer()
{
    stop();
    delete epollNotifier_;
    if (epoll_ >= 0)
        ::close(epoll_);
}

void HTTPServer::start()
{
    if (listenFd_ >= 0)
        return; // already listening
    startAt(0, QString());
}

std::optional<std::uint16_t> HTTPServer::port() const
{
    return listeningPort_;
}

void HTTPServer::stopListening()
{
    if (listenFd_ >= 0) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listenFd_, nullptr);
        ::close(listenFd_);
        listenFd_ = -1;
    }
    listeningPort_.reset();
    ++listenGeneration_;
}

void HTTPServer::stop()
{
    stopListening();
    auto open = std::move(connections_);
    connections_.clear();
    for (auto &entry : open)
        close(entry.second, false);
}

void HTTPServer::shutDown(std::chrono::milliseconds budget)
{
    stopListening();
    const QDeadlineTimer deadline(budget);
    std::vector<std::shared_ptr<Connection>> open;
    for (const auto &entry : connections_)
        open.push_back(entry.second);
    for (const std::shared_ptr<Connection> &connection : open) {
        if (connection->phase == Connection::Phase::readingHead)
            close(connection, false); // no request yet
        // Through the reply, so that a handler answering later changes nothing.
        if (connection->phase == Connection::Phase::handling) {
            if (const std::shared_ptr<Reply> reply = connection->reply.lock())
                reply->send(Reply::shuttingDown());
        }
        // An answer given on another thread and still on its way here is overtaken.
        if (connection->phase == Connection::Phase::handling)
            deliver(connection, Reply::shuttingDown());
    }
    // Answers are small and usually gone with the first write; a client that does not read
    // gets until the deadline.
    while (!connections_.empty() && !deadline.hasExpired()) {
        epoll_event events[64];
        const int count = ::epoll_wait(epoll_, events, 64, int(std::max<qint64>(1, deadline.remainingTime())));
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const auto it = connections_.find(events[i].data.u64);
            if (it == connections_.end())
                continue;
            const std::shared_ptr<Connection> connection = it->second;
            if (connection->phase == Connection::Phase::writing)
                flush(connection);
        }
    }
    stop();
}

void HTTPServer::report(const ServerState &state)
{
    // Delivered from the event loop so the receiver never runs inside start().
    // A report still queued when the server stops is dropped: after a shutdown, a late "listening"
    // would publish a port file for a server that is gone.
    QMetaObject::invokeMethod(
        this,
        [this, state, generation = listenGeneration_] {
            if (onState_ && generation == listenGeneration_)
                onState_(state);
        },
        Qt::QueuedConnection);
}

void HTTPServer::startAt(std::size_t index, const QString &lastError)
{
    if (epoll_ < 0) {
        report(ServerState::failed(QStringLiteral("Cannot listen on 127.0.0.1: ") + qt_error_string(EMFILE)));
        return;
    }
    if (index >= ports_.size()) {
        report(ServerState::failed(lastError.isEmpty() ? QStringLiteral("No port available") : lastError));
        return;
    }
    const std::uint16_t port = ports_[index];
    const QString portText = QString::number(port);
    if (port == 0) {
        report(ServerState::failed(QStringLiteral("Invalid port ") + portText));
        return;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        startAt(index + 1, QStringLiteral("Cannot listen on 127.0.0.1:") + portText + QStringLiteral(": ") +
                               qt_error_string(errno));
        return;
    }
    // Address reuse lets a restart bind past connections in TIME_WAIT; SO_REUSEPORT is never set,
    // so a second instance cannot share a port that is being listened on.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0 || ::listen(fd, SOMAXCONN) < 0) {
        const int error = errno;
        ::close(fd);
        const QString description = qt_error_string(error);
        Log::info(QStringLiteral("PORT ") + portText + QStringLiteral(" unavailable (") + description + u')');
        const QString next = error == EADDRINUSE ? QStringLiteral("Ports ") + QString::number(ports_.front()) +
                                                       QChar(0x2013) + portText + QStringLiteral(" are all in use")
                                                 : description;
        startAt(index + 1, next);
        return;
    }

    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = listenerId;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) < 0) {
        const QString description = qt_error_string(errno);
        ::close(fd);
        startAt(index + 1,
                QStringLiteral("Cannot listen on 127.0.0.1:") + portText + QStringLiteral(": ") + description);
        return;
    }
    listenFd_ = fd;
    listeningPort_ = port;
    listenAddress_ = address;
    report(ServerState::listening(port));
}

void HTTPServer::acceptPending()
{
    // Taken in batches: the owners of a whole batch are asked of the kernel in one request.
    std::vector<int> accepted;
    std::vector<PeerOwner::Ends> ends;
    bool pause = false;
    for (int i = 0; i < acceptBatch && listenFd_ >= 0; ++i) {
        PeerOwner::Ends connection{};
        socklen_t size = sizeof connection.peer;
        const int fd =
            ::accept4(listenFd_, reinterpret_cast<sockaddr *>(&connection.peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            connection.local = listenAddress_;
            accepted.push_back(fd);
            ends.push_back(connection);
            continue;
        }
        if (wouldBlock(errno))
            break;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            pause = true;
            break;
        }
        // A connection aborted while queued, an interrupted call: take the next one.
    }
    if (!accepted.empty()) {
        // Every local user can reach 127.0.0.1; only this user's processes and root's may lock,
        // release and snapshot in its name. A client the kernel no longer knows is refused too.
        const std::vector<std::optional<uid_t>> owners = peerOwner_->owners(ends);
        for (std::size_t i = 0; i < accepted.size(); ++i) {
            if (listenFd_ < 0) {
                ::close(accepted[i]); // stopped by a handler of this batch
                continue;
            }
            accept(accepted[i], owners[i] && (*owners[i] == ownUid_ || *owners[i] == 0));
        }
    }
    if (pause && listenFd_ >= 0) {
        // Out of descriptors or memory: the queue stays readable, so step back briefly
        // instead of spinning on it.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listenFd_, nullptr);
        QTimer::singleShot(100, this, [this, fd = listenFd_] {
            if (listenFd_ != fd)
                return;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = listenerId;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd_, &event);
        });
    }
}

void HTTPServer::accept(int fd, bool ownUser)
{
    auto connection = std::make_shared<Connection>();
    connection->id = nextConnectionId_++;
    connection->fd = fd;
    connection->foreign = !ownUser;
    connections_[connection->id] = connection;
    // The request usually arrives with the connection: read before waiting for a notification.
    readHead(connection);
}

void HTTPServer::readHead(const std::shared_ptr<Connection> &connection)
{
    char chunk[HeadReader::maxReceive];
    for (;;) {
        const ssize_t received = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (received > 0) {
            switch (connection->reader.append(chunk, received)) {
            case HeadReader::Result::complete: dispatch(connection, connection->reader.head()); return;
            case HeadReader::Result::tooLong: close(connection, false); return;
            case HeadReader::Result::needMore: continue;
            }
        }
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && wouldBlock(errno)) {
            if (!await(*connection, EPOLLIN))
                close(connection, false); // never woken again: do not keep the descriptor
            return;
        }
        // The peer closed or failed before its head was complete: no answer.
        close(connection, false);
        return;
    }
}

void HTTPServer::dispatch(const std::shared_ptr<Connection> &connection, const QString &head)
{
    if (connection->foreign) {
        send(connection, HTTPResponse::json(403, Json{{"status", "FORBIDDEN"},
                                                      {"message", "Requests of other users are not accepted"}}));
        return;
    }
    const std::optional<HTTPRequest> request = parse(head);
    if (!request) {
        send(connection, HTTPResponse::json(400, Json{{"status", "BAD_REQUEST"}}));
        return;
    }
    connection->phase = Connection::Phase::handling;
    connection->context = std::make_shared<ConnectionContext>();
    auto reply = std::make_shared<Reply>(
        [server = QPointer<HTTPServer>(this), weak = std::weak_ptr<Connection>(connection)](HTTPResponse response) {
            if (const std::shared_ptr<Connection> open = weak.lock(); open && server)
                server->deliver(open, response);
        },
        connection->context);
    connection->reply = reply;
    handler_(*request, connection->context, std::move(reply));
    if (connection->phase != Connection::Phase::handling)
        return; // answered (or dropped) while the handler ran
    // Watch for the client leaving while the answer is pending.
    connection->watching = true;
    await(*connection, EPOLLIN);
}

void HTTPServer::watchClient(const std::shared_ptr<Connection> &connection)
{
    char byte;
    const ssize_t received = ::recv(connection->fd, &byte, 1, 0);
    if (received < 0 && (errno == EINTR || wouldBlock(errno)))
        return;
    // One receive only: a byte (a body) ends the watch without marking anything.
    connection->watching = false;
    await(*connection, 0);
    if (received <= 0)
        connection->context->markGone();
}

void HTTPServer::deliver(const std::shared_ptr<Connection> &connection, const HTTPResponse &response)
{
    if (connection->phase != Connection::Phase::handling)
        return;
    connection->context->clearCallback();
    send(connection, response);
}

void HTTPServer::send(const std::shared_ptr<Connection> &connection, const HTTPResponse &response)
{
    connection->phase = Connection::Phase::writing;
    connection->watching = false;
    connection->reply.reset();
    connection->head = head(response);
    connection->body = response.body;
    connection->written = 0;
    flush(connection);
}

void HTTPServer::flush(const std::shared_ptr<Connection> &connection)
{
    const qsizetype total = connection->head.size() + connection->body.size();
    const qsizetype sliceEnd = connection->written + writeSlice;
    while (connection->written < total) {
        if (connection->written >= sliceEnd) {
            if (await(*connection, EPOLLOUT))
                return; // the rest on the next turn
            break;
        }
        // Head and body in one write, without copying a large body behind the head.
        iovec parts[2];
        int count = 0;
        const qsizetype written = connection->written;
        if (written < connection->head.size()) {
            parts[count++] = {const_cast<char *>(connection->head.constData()) + written,
                              size_t(connection->head.size() - written)};
        }
        const qsizetype bodyDone = std::max<qsizetype>(0, written - connection->head.size());
        if (bodyDone < connection->body.size()) {
            parts[count++] = {const_cast<char *>(connection->body.constData()) + bodyDone,
                              size_t(std::min(connection->body.size() - bodyDone, writeSlice))};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        // MSG_NOSIGNAL: a client that has gone must not raise SIGPIPE.
        const ssize_t sent = ::sendmsg(connection->fd, &message, MSG_NOSIGNAL);
        if (sent > 0) {
            connection->written += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && wouldBlock(errno)) {
            if (await(*connection, EPOLLOUT))
                return;
            break;
        }
        break; // send errors are ignored; the connection is closed either way
    }
    close(connection, true);
}

void HTTPServer::close(const std::shared_ptr<Connection> &connection, bool drainInput)
{
    if (connection->phase == Connection::Phase::closed)
        return;
    connection->phase = Connection::Phase::closed;
    connection->watching = false;
    await(*connection, 0);
    if (drainInput) {
        // Unread request bytes (a body) would make close() reset the connection, and a reset can
        // discard the answer before the client reads it.
        char sink[4096];
        for (int i = 0; i < 16 && ::recv(connection->fd, sink, sizeof sink, 0) > 0; ++i) {
        }
    }
    ::close(connection->fd);
    connections_.erase(connection->id);
}

bool HTTPServer::await(Connection &connection, std::uint32_t events)
{
    if (events == connection.interest)
        return true;
    epoll_event event{};
    event.events = events;
    event.data.u64 = connection.id; // ids are never reused, unlike descriptors
    const int operation = connection.interest == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll_, operation, connection.fd, &event) != 0 && operation != EPOLL_CTL_DEL)
        return false;
    connection.interest = events;
    return true;
}

void HTTPServer::processEvents()
{
    epoll_event events[256];
    const int count = ::epoll_wait(epoll_, events, 256, 0);
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == listenerId) {
            acceptPending();
            continue;
        }
        const auto it = connections_.find(events[i].data.u64);
        if (it == connections_.end())
            continue;
        const std::shared_ptr<Connection> connection = it->second; // a copy: handling may close it
        switch (connection->phase) {
        case Connection::Phase::readingHead: readHead(connection); break;
        case Connection::Phase::handling:
            if (connection->watching)
                watchClient(connection);
            break;
        case Connection::Phase::writing: flush(connection); break;
        case Connection::Phase::closed: break;
        }
    }
}

} // namespace tt
