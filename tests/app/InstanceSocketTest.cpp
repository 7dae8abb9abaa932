// The socket a second start uses to reach the running instance: where it lives and how long its
// path may be, the request it carries, and a hand-over against a real listener (or none).

#include "app/InstanceSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>

#include <QLocalSocket>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tt {
namespace {

QString privateFolder(const QTemporaryDir &root, const QString &name, int mode = 0700)
{
    const QString path = root.filePath(name);
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

// Runs the blocking client on another thread while this one serves the event loop.
template <typename F> auto whileServing(F client)
{
    auto result = std::async(std::launch::async, client);
    const QDeadlineTimer deadline(10000);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result.get();
}

TEST(InstanceSocketTest, LivesInAPrivateRuntimeFolderWithAPathTheKernelTakes)
{
    QTemporaryDir root;
    const QString runtime = privateFolder(root, QStringLiteral("run"));
    const QString open = privateFolder(root, QStringLiteral("open"), 0755);
    const QString groupOnly = privateFolder(root, QStringLiteral("group"), 0710);
    const QString deep = privateFolder(root, QStringLiteral("d/") + QString(90, u'x'));
    const QString fallback = QStringLiteral("/tmp/tavitrelvo-%1/").arg(::getuid());

    struct Case {
        const char *name;
        QString runtimeDir;
        QString expectedFolder;
    };
    const Case cases[] = {
        {"private runtime folder", runtime, runtime + u'/'},
        {"unset", QString(), fallback},
        {"readable by others", open, fallback},
        {"its group may enter", groupOnly, fallback},
        {"missing", root.filePath(QStringLiteral("gone")), fallback},
        {"too long for a socket path", deep, fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> path =
            InstanceSocket::path(QStringLiteral("/home/u/.local/share/TaviTrelvo"), c.runtimeDir);
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(path->startsWith(c.expectedFolder)) << path->toStdString();
        EXPECT_LE(QFile::encodeName(*path).size(), InstanceSocket::maxPathBytes);
        EXPECT_TRUE(path->endsWith(QStringLiteral(".sock")));
    }
}

TEST(InstanceSocketTest, EachDataFolderHasItsOwnSocket)
{
    QTemporaryDir root;
    const QString runtime = privateFolder(root, QStringLiteral("run"));
    const auto socketOf = [&](const char *dataDir) {
        return *InstanceSocket::path(QString::fromUtf8(dataDir), runtime);
    };
    EXPECT_NE(socketOf("/home/u/.local/share/TaviTrelvo"), socketOf("/tmp/other"));
    EXPECT_EQ(socketOf("/tmp/other"), socketOf("/tmp/other/")) << "one folder, one socket, however it is written";
    EXPECT_EQ(socketOf("/tmp/other"), socketOf("/tmp/other")) << "the name must not change between starts";
}

TEST(InstanceSocketTest, RequestsAreReadBackOrRefused)
{
    const QByteArray request = InstanceSocket::openMainWindowRequest(QStringLiteral("token \"1\"\nx"));
    EXPECT_TRUE(request.endsWith('\n'));
    EXPECT_EQ(request.count('\n'), 1) << "one line on the wire, whatever the token holds";
    EXPECT_EQ(InstanceSocket::parseOpenMainWindowRequest(request), QStringLiteral("token \"1\"\nx"));

    struct Case {
        const char *line;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {R"({"request":"openMainWindow"})", QString()},
        {R"({"request":"openMainWindow","activationToken":""})", QString()},
        {R"({"request":"quit","activationToken":"t"})", std::nullopt},
        {R"({"request":"openMainWindow","activationToken":5})", std::nullopt},
        {R"(["openMainWindow"])", std::nullopt},
        {"openMainWindow", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(InstanceSocket::parseOpenMainWindowRequest(c.line), c.token);
    }
}

TEST(InstanceSocketTest, HandsTheTokenOverToTheRunningInstance)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("i.sock"));
    QFile(path).open(QIODevice::WriteOnly); // a dead instance's leftover at the name

    InstanceServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QStringList tokens;
    QObject::connect(&server, &InstanceServer::mainWindowRequested, [&](const QString &token) { tokens << token; });
    EXPECT_EQ(whileServing([&] { return InstanceSocket::askToOpenMainWindow(path, QStringLiteral("launch-42")); }),
              InstanceSocket::HandOver::delivered);
    EXPECT_EQ(whileServing([&] { return InstanceSocket::askToOpenMainWindow(path, QString()); }),
              InstanceSocket::HandOver::delivered);
    QCoreApplication::processEvents();
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("launch-42"), QString()}));
}

TEST(InstanceSocketTest, NoListenerOrNoAnswerIsNotAHandOver)
{
    QTemporaryDir root;
    EXPECT_EQ(InstanceSocket::askToOpenMainWindow(root.filePath(QStringLiteral("none.sock")), QString(), 500),
              InstanceSocket::HandOver::noListener);

    // Something listens but never answers (a hung instance): the start gives up in time.
    QLocalServer mute;
    const QString path = root.filePath(QStringLiteral("mute.sock"));
    ASSERT_TRUE(mute.listen(path));
    EXPECT_EQ(whileServing([&] { return InstanceSocket::askToOpenMainWindow(path, QString(), 300); }),
              InstanceSocket::HandOver::noAnswer);
}

// A listener that never accepts, its backlog full: what a stopped instance looks like to a start.
class FullListener
{
public:
    explicit FullListener(const QString &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0)
            return;
        for (int i = 0; i < 64; ++i) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(client);
                m_full = errno == EAGAIN;
                return;
            }
            m_clients.push_back(client);
        }
    }
    ~FullListener()
    {
        // Closing the listener also frees a start that a blocking connect still holds.
        ::close(m_listener);
        for (int fd : m_clients)
            ::close(fd);
    }
    bool full() const { return m_full; }

private:
    int m_listener = -1;
    std::vector<int> m_clients;
    bool m_full = false;
};

TEST(InstanceSocketTest, AStoppedInstanceWithAFullBacklogIsNoAnswerNotAHang)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("stopped.sock"));
    std::future<InstanceSocket::HandOver> ask;
    {
        FullListener stopped(path);
        ASSERT_TRUE(stopped.full());
        ask = std::async(std::launch::async, [&] { return InstanceSocket::askToOpenMainWindow(path, QString()); });
        ASSERT_EQ(ask.wait_for(std::chrono::seconds(6)), std::future_status::ready) << "the start hung in connect()";
    }
    EXPECT_EQ(ask.get(), InstanceSocket::HandOver::noAnswer);
}

TEST(InstanceSocketTest, AFolderAtTheSocketsNameIsNamedOnBothSidesAndLeftAlone)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("i.sock"));
    QDir().mkpath(path + QStringLiteral("/kept"));

    InstanceServer server;
    EXPECT_FALSE(server.listen(path));
    EXPECT_TRUE(server.errorString().contains(QStringLiteral("folder"))) << server.errorString().toStdString();
    EXPECT_EQ(InstanceSocket::askToOpenMainWindow(path, QString(), 500), InstanceSocket::HandOver::folderInTheWay);
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/kept")).isDir());
}

TEST(InstanceSocketTest, AClientThatNeverFinishesItsLineIsDropped)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("i.sock"));
    InstanceServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    bool requested = false;
    QObject::connect(&server, &InstanceServer::mainWindowRequested, [&] { requested = true; });

    QLocalSocket slow;
    slow.connectToServer(path);
    ASSERT_TRUE(slow.waitForConnected(2000));
    slow.write(R"({"request":"openMain)");
    slow.flush();
    const QDeadlineTimer deadline(6000);
    while (slow.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(slow.state(), QLocalSocket::UnconnectedState) << "a client that stalls holds a descriptor for ever";
    EXPECT_FALSE(requested);
}

} // namespace
} // namespace tt
