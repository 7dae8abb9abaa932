#pragma once

#include "common/ManualClock.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FileManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

// A controller on a manual clock in a temporary home and data folder, with the clipboard and
// the file manager replaced by recorders.
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home"));
        QDir().mkpath(path("proc"));
        qputenv("TAVITRELVO_HOME", path("home").toUtf8());
        AppSettings::setPathForTesting(path("settings.ini"));
        options.headless = true;
        options.dataDir = path("data");
        options.port = 50999;
        options.portIsExplicit = true;
        Clipboard::setCurrent(&clipboard);
        FileManager::setCurrent(&fileManager);
    }

    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        controller.reset();
        Clipboard::setCurrent(nullptr);
        FileManager::setCurrent(nullptr);
        AppSettings::setPathForTesting(QString());
    }

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    // The controller, built but not started unless `start` is true.
    AppModel &makeModel(bool start = false)
    {
        AppModel::Platform platform;
        platform.clock = &clock;
        platform.processes = std::make_shared<const ProcSource>(path("proc"));
        platform.power = std::make_shared<NoPower>();
        platform.notifications = std::make_shared<SilentNotifications>();
        controller = std::make_unique<AppModel>(options, platform);
        if (start)
            controller->start();
        return *controller;
    }

    // Trips the engine the way a stuck agent does: the same content at every grant.
    void trip(TrelvoEngine &engine)
    {
        for (int attempt = 0; attempt < 20 && !engine.isTripped(); ++attempt)
            engine.noteContent(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("same-hash"),
                               QStringLiteral("claude-code"));
        ASSERT_TRUE(engine.isTripped());
    }

    QTemporaryDir dir;
    ManualClock clock;
    LaunchOptions options;
    std::unique_ptr<AppModel> controller;
    RecordingClipboard clipboard;
    RecordingFileManager fileManager;
};

} // namespace tt::test
