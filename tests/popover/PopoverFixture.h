#pragma once

#include "agents/IntegrationTarget.h"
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
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tt::test {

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

// A controller on a manual clock, with a made-up /proc, a temporary home and data folder, no
// D-Bus, and the clipboard and the file manager replaced by recorders. Not started: no server.
class PopoverTest : public ::testing::Test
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
        options.port = 50412;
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

    QTemporaryDir dir;
    ManualClock clock;
    LaunchOptions options;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TrelvoActions> actions;
    RecordingClipboard clipboard;
    RecordingFileManager fileManager;
};

} // namespace tt::test
