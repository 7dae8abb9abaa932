// Time to switch the main window to each pane with a busy controller, to refilter the activity
// table after one typed character, and the one-second refresh of the File Locks pane.
#include "core/ActivityLog.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Theme.h"
#include "widgets/TrelvoActions.h"
#include "window/ActivityPane.h"
#include "window/LocksPane.h"
#include "window/MainWindow.h"

#include "common/DesktopFakes.h"
#include "common/ManualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace {

using namespace tt;
using namespace tt::win;

constexpr int kActivityLines = 5000;

// A controller with 100 snapshots, 200 held locks each with one waiter and 50 running agents,
// and a separate activity log of 5,000 lines (the controller's own log keeps its newest 200).
struct BusyController {
    QTemporaryDir dir;
    test::ManualClock clock;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TrelvoActions> actions;
    std::unique_ptr<ActivityLog> bigLog;

    BusyController()
    {
        QDir().mkpath(dir.path() + "/home");
        QDir().mkpath(dir.path() + "/proc");
        qputenv("TAVITRELVO_HOME", (dir.path() + "/home").toUtf8());
        AppSettings::setPathForTesting(dir.path() + "/settings.ini");
        LaunchOptions options;
        options.headless = true;
        options.dataDir = dir.path() + "/data";
        options.port = 50413;
        model = std::make_unique<AppModel>(options, test::fakeDesktopPlatform(clock, dir.path() + "/proc"));
        actions = std::make_unique<TrelvoActions>(*model);

        const QString work = dir.path() + "/work/src/module";
        QDir().mkpath(work);
        for (int i = 0; i < 100; ++i) {
            const QString file = work + QStringLiteral("/file%1.txt").arg(i);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write("content\n");
            out.close();
            auto done = model->snapshots().capture(file, QStringLiteral("claude-code"));
            while (!done.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        TrelvoEngine &engine = model->engine();
        for (int i = 0; i < 200; ++i) {
            const QString file = work + QStringLiteral("/locked%1.py").arg(i);
            engine.acquire("claude-code", std::nullopt, file, 600, QUuid::createUuid(), [](const AcquireOutcome &) {});
            engine.acquire("gemini-cli", std::nullopt, file, 600, QUuid::createUuid(), [](const AcquireOutcome &) {});
        }
        QList<AgentProcess> agents;
        for (int i = 0; i < 50; ++i) {
            AgentProcess agent;
            agent.pid = 100000 + i;
            agent.kind = allAgentKinds[std::size_t(i) % allAgentKinds.size()];
            agent.cwd = QStringLiteral("/home/me/project%1").arg(i);
            agent.gitBranch = QStringLiteral("main");
            agent.startedAt = clock.now().addSecs(-3600 - i);
            agents << agent;
        }
        model->monitor().setAgents(agents);
        bigLog = std::make_unique<ActivityLog>(clock, kActivityLines);
        for (int i = 0; i < kActivityLines; ++i) {
            const auto kind = ActivityEvent::Kind(i % 9);
            const auto detail = i % 9 == 5 ? std::optional<QString>("Edit loop on file.txt") : std::nullopt;
            const QString agent = QStringLiteral("agent-%1").arg(i % 7);
            const QString file = work + QStringLiteral("/file%1.txt").arg(i % 100);
            model->activity().record(kind, agent, file, detail);
            bigLog->record(kind, agent, file, detail);
        }
        QCoreApplication::processEvents();
    }
};

BusyController &busy()
{
    static BusyController controller;
    return controller;
}

// A shown window at its default size; each iteration switches from the overview to the pane
// and paints the window once, as the user sees it.
void switchToPane(benchmark::State &state)
{
    BusyController &c = busy();
    const SidebarItem pane = allSidebarItems()[int(state.range(0))];
    MainWindow window(*c.model, *c.actions, SidebarItem::overview);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        window.showPane(pane == SidebarItem::overview ? SidebarItem::agents : SidebarItem::overview);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.showPane(pane);
        QCoreApplication::processEvents();
        window.repaint();
    }
    state.SetLabel(rawValue(pane).toStdString());
}
BENCHMARK(switchToPane)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The Activity pane over 5,000 lines, built and painted in the window's detail size.
void showActivityOf5000(benchmark::State &state)
{
    BusyController &c = busy();
    for (auto _ : state) {
        ActivityPane pane(*c.bigLog);
        pane.setAttribute(Qt::WA_DontShowOnScreen);
        pane.resize(870, 640);
        pane.show();
        QCoreApplication::processEvents();
        pane.repaint();
    }
}
BENCHMARK(showActivityOf5000)->Unit(benchmark::kMillisecond);

// One character typed into the filter of the shown 5,000-line Activity pane: refilter and paint.
void typeOneFilterCharacter(benchmark::State &state)
{
    BusyController &c = busy();
    ActivityPane pane(*c.bigLog);
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(870, 640);
    pane.show();
    QCoreApplication::processEvents();
    QLineEdit *field = pane.filterField();
    const QString before = QStringLiteral("file4");
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(before);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        field->setText(before + u'2');
        QCoreApplication::processEvents();
        pane.repaint();
    }
}
BENCHMARK(typeOneFilterCharacter)->Unit(benchmark::kMillisecond);

// The one-second tick of the shown File Locks pane with 200 locks and 200 waiters, painted.
void locksRefresh(benchmark::State &state)
{
    BusyController &c = busy();
    LocksPane pane(*c.model);
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(870, 640);
    pane.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        c.clock.advance(1.0);
        pane.tick();
        QCoreApplication::processEvents();
        pane.repaint();
    }
}
BENCHMARK(locksRefresh)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Theme::registerFonts();
    Theme::current().useFixedLightPalette();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
