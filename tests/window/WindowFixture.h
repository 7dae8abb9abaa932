#pragma once

#include "agents/IntegrationTarget.h"
#include "common/LoopbackHttp.h"
#include "common/ManualClock.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FileManager.h"
#include "widgets/Theme.h"
#include "widgets/TrelvoActions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tt::win {
}

namespace tt::test {

// The window's own pieces live in tt::win.
using namespace tt::win;

class RecordingClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override { texts << text; }
    QStringList texts;
};

class RecordingFileManager final : public FileManager
{
public:
    void reveal(const QString &path) override { revealed << path; }
    void openFolder(const QString &path) override { opened << path; }
    QStringList revealed;
    QStringList opened;
};

class NoPower final : public PowerInhibitor
{
public:
    Result inhibit(const QString &) override { return {::open("/dev/null", O_RDONLY | O_CLOEXEC), {}}; }
    void release(int fd) override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

class SilentNotifications final : public NotificationSink
{
public:
    bool hasService() override { return false; }
    void notify(const QString &, const QString &) override {}
    void launch(const QString &, const QStringList &) override {}
};

inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lets queued refreshes run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A controller on a manual clock, with a made-up /proc, a temporary home and data folder, no
// D-Bus, and the clipboard and the file manager replaced by recorders. Not started unless a
// test starts it: the server state stays "starting".
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home"));
        QDir().mkpath(path("proc"));
        qputenv("TAVITRELVO_HOME", path("home").toUtf8());
        IntegrationTarget::resetHomeForTesting();
        AppSettings::setPathForTesting(path("settings.ini"));
        static const bool fontsRegistered = [] {
            Theme::registerFonts();
            return true;
        }();
        (void)fontsRegistered;
        Theme::current().useFixedLightPalette();
        options.headless = true;
        options.dataDir = path("data");
        options.port = freeLoopbackPort(); // tests that start the server run side by side
        options.portIsExplicit = true;
        Clipboard::setCurrent(&clipboard);
        FileManager::setCurrent(&fileManager);
    }

    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        actions.reset();
        model.reset();
        Clipboard::setCurrent(nullptr);
        FileManager::setCurrent(nullptr);
        AppSettings::setPathForTesting(QString());
        IntegrationTarget::resetHomeForTesting();
    }

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    AppModel &makeModel()
    {
        AppModel::Platform platform;
        platform.clock = &clock;
        platform.processes = std::make_shared<const ProcSource>(path("proc"));
        platform.power = std::make_shared<NoPower>();
        platform.notifications = std::make_shared<SilentNotifications>();
        model = std::make_unique<AppModel>(options, platform);
        actions = std::make_unique<TrelvoActions>(*model);
        return *model;
    }

    // Trips the engine the way a stuck agent does: the same content at every grant.
    void trip()
    {
        for (int attempt = 0; attempt < 20 && !model->engine().isTripped(); ++attempt)
            model->engine().noteContent(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("same-hash"),
                                        QStringLiteral("claude-code"));
        ASSERT_TRUE(model->engine().isTripped());
    }

    // Acquires `file` for `agent`; a held file queues the request.
    void acquire(const QString &file, const QString &agent, const QUuid &ticket = QUuid::createUuid())
    {
        model->engine().acquire(agent, std::nullopt, file, 600, ticket, [](const AcquireOutcome &) {});
    }

    static AgentProcess agent(std::int32_t pid, AgentKind kind = AgentKind::claudeCode,
                              std::optional<QString> cwd = std::nullopt)
    {
        AgentProcess a;
        a.pid = pid;
        a.kind = kind;
        a.cwd = std::move(cwd);
        return a;
    }

    static void writeText(const QString &file, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }

    static QByteArray readText(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Takes a snapshot of `file` through the store and waits until its record is in.
    SnapshotRecord snapshot(const QString &file, const QString &agentId)
    {
        auto future = model->snapshots().capture(file, agentId);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        const auto record = future.result();
        EXPECT_TRUE(record.has_value());
        return record.value_or(SnapshotRecord{});
    }

    QTemporaryDir dir;
    ManualClock clock;
    LaunchOptions options;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TrelvoActions> actions;
    RecordingClipboard clipboard;
    RecordingFileManager fileManager;
};

} // namespace tt::test
