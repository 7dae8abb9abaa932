#include "app/InstanceSocket.h"

#include "core/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tt {

namespace {

constexpr qsizetype kMaxRequestBytes = 4096;
constexpr int kRequestTimeoutMs = 2000;
// A running instance that is stopped (SIGSTOP, a hung main thread) accepts nobody: once its
// backlog is full a blocking connect would wait for ever.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kConnectRetryMs = 50;

QString fallbackFolder()
{
    const QString folder = QStringLiteral("/tmp/tavitrelvo-%1").arg(::geteuid());
    makePrivateFolder(folder); // a folder someone else made there fails the check that follows
    return folder;
}

bool isFolder(const QByteArray &path)
{
    struct stat info {
    };
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString socketName(const QString &dataDir)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(dataDir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tavitrelvo-") + QString::fromLatin1(digest.left(8).toHex()) + QStringLiteral(".sock");
}

bool fits(const QString &path)
{
    return QFile::encodeName(path).size() <= InstanceSocket::maxPathBytes;
}

// A connected socket to `address`, or -1 with `busy` telling whether something listens there but
// takes no new connection before `timer` expires.
int connectWithin(const sockaddr_un &address, const QDeadlineTimer &timer, bool &busy)
{
    busy = false;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        // A full backlog answers EAGAIN at once; the listener may still take us a moment later.
        if (error != EAGAIN && error != EINTR)
            return -1;
        busy = true;
        if (timer.remainingTime() < kConnectRetryMs)
            return -1;
        ::poll(nullptr, 0, kConnectRetryMs);
    }
}

// Waits for `events` on `fd` until `timer` expires; false on timeout or error.
bool waitFor(int fd, short events, const QDeadlineTimer &timer)
{
    for (;;) {
        const qint64 left = timer.remainingTime();
        if (left == 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

std::optional<QString> InstanceSocket::path(const QString &dataDir, const QString &runtimeDir)
{
    const QString name = socketName(dataDir);
    if (isPrivateFolder(runtimeDir) && fits(runtimeDir + u'/' + name))
        return runtimeDir + u'/' + name;
    const QString fallback = fallbackFolder();
    if (isPrivateFolder(fallback) && fits(fallback + u'/' + name))
        return fallback + u'/' + name;
    return std::nullopt;
}

std::optional<QString> InstanceSocket::path(const QString &dataDir)
{
    return path(dataDir, qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QByteArray InstanceSocket::openMainWindowRequest(const QString &activationToken)
{
    QJsonObject request{{QStringLiteral("request"), QStringLiteral("openMainWindow")},
                        {QStringLiteral("activationToken"), activationToken}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QString> InstanceSocket::parseOpenMainWindowRequest(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject request = document.object();
    if (request.value(QStringLiteral("request")).toString() != u"openMainWindow")
        return std::nullopt;
    const QJsonValue token = request.value(QStringLiteral("activationToken"));
    if (!token.isUndefined() && !token.isString())
        return std::nullopt;
    return token.toString();
}

InstanceSocket::HandOver InstanceSocket::askToOpenMainWindow(const QString &socketPath, const QString &activationToken,
                                                             int timeoutMs)
{
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return HandOver::noListener;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    if (isFolder(native))
        return HandOver::folderInTheWay;
    const QDeadlineTimer timer(timeoutMs);
    bool busy = false;
    const int fd = connectWithin(address, QDeadlineTimer(std::min(timeoutMs, kConnectTimeoutMs)), busy);
    if (fd < 0)
        return busy ? HandOver::noAnswer : HandOver::noListener;
    const QByteArray request = openMainWindowRequest(activationToken);
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, timer))))
            continue;
        if (n <= 0) {
            ::close(fd);
            return HandOver::noAnswer;
        }
        sent += n;
    }
    QByteArray answer;
    char buffer[256];
    while (!answer.contains('\n') && waitFor(fd, POLLIN, timer)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer.startsWith("{\"status\":\"OK\"}") ? HandOver::delivered : HandOver::noAnswer;
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &socketPath)
{
    // A folder is nobody's socket; it stays (it may hold something), and later starts say so.
    if (isFolder(QFile::encodeName(socketPath))) {
        m_error =
            QStringLiteral("a folder stands at that name; later starts cannot reach this one until it is removed");
        return false;
    }
    // We hold the data folder's lock, so a socket left at the name is a dead instance's.
    QLocalServer::removeServer(socketPath);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        m_error = m_server->errorString();
        return false;
    }
    ::chmod(QFile::encodeName(socketPath).constData(), 0600);
    return true;
}

void InstanceServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A client that never finishes its line is dropped, so it cannot hold a descriptor.
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        timeout->start(kRequestTimeoutMs);
    }
}

void InstanceServer::read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes);
    const std::optional<QString> token = InstanceSocket::parseOpenMainWindowRequest(line);
    socket->write(token ? QByteArray("{\"status\":\"OK\"}\n") : QByteArray("{\"status\":\"BAD_REQUEST\"}\n"));
    socket->disconnectFromServer();
    if (token)
        emit mainWindowRequested(*token);
}

} // namespace tt
