// One server per data folder, through the real binary: a second start on a folder in use says
// which pid holds it and leaves the running server alone, also when the running one is stopped
// or its socket's name is taken; an application start with no display runs as the headless
// server instead of failing; and every way the desktop application ends (SIGHUP, a lost X
// connection) is a bounded shutdown.

#include "app/InstanceSocket.h"
#include "common/HeadlessServer.h"
#include "common/TestFiles.h"
#include "common/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tt::test {
namespace {

struct ChildResult {
    int exitCode = -1;
    QString err;
};

// Runs the binary to its end (at most `seconds`) in `server`'s sandbox and environment, with
// `removed` variables taken out.
ChildResult runBinary(const HeadlessServer &server, const QStringList &arguments, const QStringList &removed = {},
                      double seconds = 15)
{
    QProcessEnvironment env;
    const QMap<QString, QString> values = server.environment();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!removed.contains(it.key()))
            env.insert(it.key(), it.value());
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(server.sandbox());
    process.start(HeadlessServer::binaryPath(), arguments);
    ChildResult run;
    if (!process.waitForFinished(int(seconds * 1000))) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not end: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

const QStringList kNoDisplay{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                             QStringLiteral("QT_QPA_PLATFORM")};

TEST(DesktopInstanceTest, ASecondStartOnAFolderInUseNamesTheHolderAndTouchesNothing)
{
    HeadlessServer first;
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(first.waitForPortFile());
    const QByteArray portFile = readFile(first.portFilePath());
    const QString file = first.sandbox() + QStringLiteral("/held.txt");
    writeFile(file, "v1\n");
    ASSERT_EQ(first.get("/acquire?file=" + QUrl::toPercentEncoding(file) + "&agent=a").status, 200);

    const QString otherPort = QString::number(freeLoopbackPort());
    struct Case {
        const char *name;
        QStringList arguments;
        QStringList removed;
    };
    const Case cases[] = {
        {"headless", {QStringLiteral("--headless"), QStringLiteral("--port"), otherPort}, {}},
        // Without a display an application start is a headless one, so it may not hand over.
        {"application without a display", {QStringLiteral("--port"), otherPort}, kNoDisplay},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult second =
            runBinary(first, c.arguments + QStringList{QStringLiteral("--data-dir"), first.dataDir()}, c.removed);
        EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("(pid %1)").arg(first.pid()))) << second.err.toStdString();
        EXPECT_FALSE(second.err.contains(QStringLiteral("LISTENING"))) << "the second one served";
        EXPECT_EQ(readFile(first.portFilePath()), portFile) << "the second start touched the port file";
        const HttpReply status = first.get("/status");
        ASSERT_EQ(status.status, 200);
        EXPECT_EQ(status.json["locks"].size(), 1u) << "the first server lost its lock";
    }
    EXPECT_EQ(first.terminate(), 0);
    EXPECT_FALSE(QFile::exists(first.portFilePath()));

    // Once it has ended the folder is free again.
    HeadlessServer::Setup again;
    again.dataDir = first.dataDir();
    HeadlessServer next(again);
    ASSERT_TRUE(next.start()) << next.log().toStdString();
    EXPECT_EQ(next.terminate(), 0);
}

TEST(DesktopInstanceTest, AnApplicationStartWithoutAUsableDisplayServesHeadless)
{
    struct Case {
        const char *name;
        const char *display; // DISPLAY, or null for unset
        const char *logged;
    };
    // A display number nobody serves: Qt's X11 platform would abort on it.
    const Case cases[] = {
        {"no display", nullptr, "no display"},
        {"a display that does not answer", ":987", "the X display :987 does not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessServer sandbox; // only its sandbox and environment
        const std::uint16_t port = freeLoopbackPort();
        QProcessEnvironment env;
        const QMap<QString, QString> values = sandbox.environment();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!kNoDisplay.contains(it.key()))
                env.insert(it.key(), it.value());
        }
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(HeadlessServer::binaryPath(),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data-dir"), sandbox.dataDir()});
        ASSERT_TRUE(app.waitForStarted());
        QByteArray log;
        for (int i = 0; i < 100 && !log.contains("LISTENING"); ++i) {
            app.waitForReadyRead(100);
            log += app.readAll();
        }
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        ASSERT_TRUE(log.contains("LISTENING")) << log.toStdString();
        EXPECT_EQ(httpGet(port, "/health").status, 200);
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(sandbox.portFilePath()));
    }
}

TEST(DesktopInstanceTest, ARelaunchWaitsForTheInstanceItReplacesAndThenServes)
{
    HeadlessServer first;
    ASSERT_TRUE(first.start()) << first.log().toStdString();

    // The new process starts while the old one still runs (a language change relaunches).
    HeadlessServer::Setup setup;
    setup.dataDir = first.dataDir();
    setup.extraArguments = {QStringLiteral("--wait-for-pid"), QString::number(first.pid())};
    HeadlessServer second(setup);
    ASSERT_TRUE(second.launch());
    EXPECT_FALSE(second.waitForLog(QStringLiteral("LISTENING"), 0.5)) << "it served beside the old one";
    EXPECT_TRUE(second.running()) << "it gave up instead of waiting\n" << second.log().toStdString();

    EXPECT_EQ(first.terminate(), 0);
    EXPECT_TRUE(second.waitForLog(QStringLiteral("LISTENING"), 10)) << second.log().toStdString();
    EXPECT_TRUE(second.waitForPortFile(second.requestedPort()));
    EXPECT_EQ(second.terminate(), 0);
}

// The application (not headless) in `sandbox`'s home and data folder, on `platform` ("offscreen",
// or "xcb" on `display`), with a private runtime folder for its instance socket.
class AppInstance
{
public:
    AppInstance(const HeadlessServer &sandbox, const QString &platform, const QString &display = {},
                const QString &binary = HeadlessServer::binaryPath())
        : m_sandbox(sandbox), m_platform(platform), m_display(display), m_binary(binary)
    {
        QDir().mkpath(runtimeDir());
        ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    }
    ~AppInstance()
    {
        for (QProcess *process : {&m_process, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        const QMap<QString, QString> values = m_sandbox.environment();
        for (auto it = values.begin(); it != values.end(); ++it)
            env.insert(it.key(), it.value());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), m_platform);
        if (m_display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        return env;
    }

    // Starts it and waits for `logged` (the LISTENING line unless told otherwise).
    bool start(const QString &logged = QStringLiteral("LISTENING"), double seconds = 20)
    {
        m_process.setProcessEnvironment(environment());
        m_process.setStandardErrorFile(m_sandbox.sandbox() + QStringLiteral("/app.log"));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(m_binary, arguments(m_sandbox.requestedPort()) + QStringList{QStringLiteral("--background")});
        if (!m_process.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(qint64(seconds * 1000));
        while (!log().contains(logged) && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForFinished(20);
        return log().contains(logged) && m_process.state() == QProcess::Running;
    }

    // A second start on the same data folder; its exit status (-1: it did not end in time) and
    // standard error.
    std::pair<int, QString> startAgain(double seconds = 15)
    {
        m_second.setProcessEnvironment(environment());
        m_second.start(HeadlessServer::binaryPath(), arguments(freeLoopbackPort()));
        if (!m_second.waitForFinished(int(seconds * 1000))) {
            m_second.kill();
            m_second.waitForFinished(3000);
            return {-1, QStringLiteral("did not end: ") + QString::fromLocal8Bit(m_second.readAllStandardError())};
        }
        return {m_second.exitStatus() == QProcess::NormalExit ? m_second.exitCode() : -1,
                QString::fromLocal8Bit(m_second.readAllStandardError())};
    }

    void signal(int signalNumber) { ::kill(pid_t(m_process.processId()), signalNumber); }
    // Waits for it to end; its exit status, -1 for a crash, -2 when it did not end in time.
    int waitForExit(double seconds)
    {
        if (!m_process.waitForFinished(int(seconds * 1000)))
            return -2;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    qint64 pid() const { return m_process.processId(); }
    QString log() const { return QString::fromLocal8Bit(readFile(m_sandbox.sandbox() + QStringLiteral("/app.log"))); }
    QString runtimeDir() const { return m_sandbox.sandbox() + QStringLiteral("/run"); }
    QString socketPath() const { return InstanceSocket::path(m_sandbox.dataDir(), runtimeDir()).value_or(QString()); }

private:
    QStringList arguments(std::uint16_t port) const
    {
        return {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data-dir"), m_sandbox.dataDir()};
    }

    const HeadlessServer &m_sandbox;
    QString m_platform;
    QString m_display;
    QString m_binary;
    QProcess m_process;
    QProcess m_second;
};

// Connections that nobody accepts, until the listener's backlog is full.
std::vector<int> fillBacklog(const QString &socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    std::vector<int> clients;
    for (int i = 0; i < 4096; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        clients.push_back(fd);
    }
    return clients;
}

TEST(DesktopInstanceTest, AStartFacingAStoppedInstanceEndsInTimeAndNamesIt)
{
    HeadlessServer sandbox;
    AppInstance running(sandbox, QStringLiteral("offscreen"));
    ASSERT_TRUE(running.start()) << running.log().toStdString();
    ASSERT_TRUE(QFileInfo(running.socketPath()).exists()) << running.log().toStdString();

    // Stopped, it takes no connection: once the backlog is full a blocking connect never returns.
    running.signal(SIGSTOP);
    const std::vector<int> waiting = fillBacklog(running.socketPath());
    EXPECT_GT(waiting.size(), 0u);
    QElapsedTimer timer;
    timer.start();
    const auto [status, err] = running.startAgain();
    EXPECT_EQ(status, 1) << err.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(err.contains(QStringLiteral("(pid %1)").arg(running.pid()))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("does not answer"))) << err.toStdString();
    for (int fd : waiting)
        ::close(fd);
    running.signal(SIGCONT);
    running.signal(SIGTERM);
    EXPECT_EQ(running.waitForExit(10), 0) << running.log().toStdString();
}

TEST(DesktopInstanceTest, AFolderAtTheSocketsNameIsNamedByBothStarts)
{
    HeadlessServer sandbox;
    AppInstance running(sandbox, QStringLiteral("offscreen"));
    const QString socket = running.socketPath();
    ASSERT_FALSE(socket.isEmpty());
    ASSERT_TRUE(QDir().mkpath(socket));
    ASSERT_TRUE(running.start()) << running.log().toStdString();
    EXPECT_TRUE(running.log().contains(QStringLiteral("cannot listen for other starts on ") + socket +
                                       QStringLiteral(": a folder stands at that name")))
        << running.log().toStdString();

    const auto [status, err] = running.startAgain();
    EXPECT_EQ(status, 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("(pid %1)").arg(running.pid()))) << err.toStdString();
    EXPECT_TRUE(err.contains(socket + QStringLiteral(" is a folder, not its socket"))) << err.toStdString();
    EXPECT_TRUE(QFileInfo(socket).isDir()) << "the folder was removed";
    running.signal(SIGTERM);
    EXPECT_EQ(running.waitForExit(10), 0);
}

TEST(DesktopInstanceTest, AClosedTerminalOrALostDisplayShutsTheDesktopApplicationDown)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"));
    struct Case {
        const char *name;
        bool loseDisplay; // else SIGHUP, as from the terminal it was started in
        int exitCode;
    };
    // Qt's X11 platform ends the process with status 1 when its connection breaks.
    const Case cases[] = {{"SIGHUP", false, 0}, {"the X server goes away", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XvfbDisplay x;
        ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
        HeadlessServer sandbox;
        AppInstance app(sandbox, QStringLiteral("xcb"), x.display());
        ASSERT_TRUE(app.start()) << app.log().toStdString();
        ASSERT_TRUE(sandbox.waitForPortFile(sandbox.requestedPort()));
        // A held lock with a waiter: the shutdown has work to do when the end comes.
        const QByteArray file = queryValue(sandbox.sandbox() + QStringLiteral("/held.txt"));
        ASSERT_EQ(httpGet(sandbox.requestedPort(), "/acquire?agent=a&file=" + file).status, 200);
        PendingRequest waiter(sandbox.requestedPort(),
                              requestHead("GET", "/acquire?agent=b&file=" + file, sandbox.requestedPort()));
        ASSERT_FALSE(waiter.readyWithin(0.3)) << "the second agent was not queued";
        if (c.loseDisplay)
            x.shutDown();
        else
            app.signal(SIGHUP);
        EXPECT_EQ(app.waitForExit(10), c.exitCode) << "it ended without its shutdown\n" << app.log().toStdString();
        EXPECT_FALSE(QFile::exists(sandbox.portFilePath())) << "agents would find a dead server's port";
    }
}

// The program beside a hook client that hangs when it is tried: the start's script installation
// waits up to 10 s for it. The program is linked, not copied, next to the fake client.
class HungClientProgram
{
public:
    HungClientProgram()
        : m_folder(QFileInfo(HeadlessServer::binaryPath()).absolutePath() + QStringLiteral("/hung-client-XXXXXX"))
    {
        const QString program = binary();
        if (::link(QFile::encodeName(HeadlessServer::binaryPath()).constData(),
                   QFile::encodeName(program).constData()) != 0)
            QFile::copy(HeadlessServer::binaryPath(), program);
        writeFile(m_folder.filePath(QStringLiteral("tavi-trelvo-hook")),
                  "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile()) + "'\nexec sleep 30\n");
        QFile::setPermissions(m_folder.filePath(QStringLiteral("tavi-trelvo-hook")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~HungClientProgram()
    {
        const qint64 pid = readFile(pidFile()).trimmed().toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    bool ready() const { return QFileInfo(binary()).isExecutable(); }
    QString binary() const { return m_folder.filePath(QStringLiteral("tavitrelvo")); }
    // Waits until the installation has started the client.
    bool waitForTheClient(double seconds = 15) const
    {
        const QDeadlineTimer deadline(qint64(seconds * 1000));
        while (!QFile::exists(pidFile()) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(pidFile());
    }

private:
    QString pidFile() const { return m_folder.filePath(QStringLiteral("client.pid")); }
    QTemporaryDir m_folder;
};

TEST(DesktopInstanceTest, AHookClientThatHangsDoesNotHoldUpTheMainThread)
{
    // SIGTERM while the scripts are still being installed: the main thread takes it at once, and
    // the installation gets the bounded wait of every stop.
    HungClientProgram hung;
    ASSERT_TRUE(hung.ready());
    HeadlessServer sandbox;
    QProcess server;
    QProcessEnvironment env;
    const QMap<QString, QString> values = sandbox.environment();
    for (auto it = values.begin(); it != values.end(); ++it)
        env.insert(it.key(), it.value());
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(hung.binary(),
                 {QStringLiteral("--headless"), QStringLiteral("--port"), QString::number(sandbox.requestedPort()),
                  QStringLiteral("--data-dir"), sandbox.dataDir()});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(hung.waitForTheClient());
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(server.processId()), SIGTERM);
    EXPECT_TRUE(server.waitForFinished(15000));
    EXPECT_LT(timer.elapsed(), 6000) << "the stop waited for the hook client";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

} // namespace
} // namespace tt::test
