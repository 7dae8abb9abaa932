// One server per data folder, through the real binary: a second start on a folder in use says
// which pid holds it and leaves the running server alone, and an application start with no
// display runs as the headless server instead of failing.

#include "common/HeadlessServer.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QUrl>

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

} // namespace
} // namespace tt::test
