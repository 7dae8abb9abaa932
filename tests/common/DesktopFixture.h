#pragma once

#include "agents/IntegrationTarget.h"
#include "common/DesktopFakes.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "core/BackgroundWork.h"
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
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tt::test {

// A controller on a manual clock, with a made-up /proc, a temporary home, settings file and data
// folder, no D-Bus, and the clipboard and the file manager replaced by recorders. Not started
// unless a test starts it: the server state stays "starting". Each suite's fixture picks its
// port.
class DesktopTest : public ::testing::Test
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
        options.headless = true;
        options.dataDir = path("data");
        options.portIsExplicit = true;
        Clipboard::setCurrent(&clipboard);
        FileManager::setCurrent(&fileManager);
    }

    void TearDown() override
    {
        finishPendingWork();
        model.reset();
        Clipboard::setCurrent(nullptr);
        FileManager::setCurrent(nullptr);
        AppSettings::setPathForTesting(QString());
        IntegrationTarget::resetHomeForTesting();
    }

    // Lets background work end and its results land, so nothing still queued reaches a
    // controller that is gone.
    static void finishPendingWork() { settleBackgroundWork(QDeadlineTimer(QDeadlineTimer::Forever)); }

    // The bundled fonts (registered once per process) and the fixed light palette, so texts
    // measure and colours compare the same on every machine.
    static void useTestTheme()
    {
        static const bool fontsRegistered = [] {
            Theme::registerFonts();
            return true;
        }();
        (void)fontsRegistered;
        Theme::current().useFixedLightPalette();
    }

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    // The controller, built but not started.
    AppModel &makeModel()
    {
        model = std::make_unique<AppModel>(options, fakeDesktopPlatform(clock, path("proc")));
        return *model;
    }

    // Trips the engine the way a stuck agent does: the same content at every grant.
    static void trip(TrelvoEngine &engine)
    {
        for (int attempt = 0; attempt < 20 && !engine.isTripped(); ++attempt)
            engine.noteContent(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("same-hash"),
                               QStringLiteral("claude-code"));
        ASSERT_TRUE(engine.isTripped());
    }
    void trip() { trip(model->engine()); }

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
    RecordingClipboard clipboard;
    RecordingFileManager fileManager;
};

// For the popover's and the window's views: the bundled fonts and the fixed light palette, and
// the shared actions built with the controller, as the application builds them.
class DesktopViewTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        useTestTheme();
    }

    void TearDown() override
    {
        finishPendingWork();
        actions.reset();
        DesktopTest::TearDown();
    }

    AppModel &makeModel()
    {
        DesktopTest::makeModel();
        actions = std::make_unique<TrelvoActions>(*model);
        return *model;
    }

    std::unique_ptr<TrelvoActions> actions;
};

} // namespace tt::test
