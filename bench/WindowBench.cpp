// Time to switch the main window to each pane with a busy controller, to refilter the activity
// table after one typed character, and the one-second refresh of the File Locks pane.
#include "core/ActivityLog.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/TrelvoActions.h"
#include "window/ActivityPane.h"
#include "window/LocksPane.h"
#include "window/MainWindow.h"

#include "BusyController.h"
#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <QLineEdit>

#include <memory>

namespace {

using namespace tt;
using namespace tt::win;

constexpr int kActivityLines = 5000;

// A controller with 100 snapshots, 200 held locks each with one waiter and 50 running agents,
// and a separate activity log of 5,000 lines (the controller's own log keeps its newest 200).
struct BusyController : bench::BusyController {
    std::unique_ptr<ActivityLog> bigLog;

    BusyController() : bench::BusyController(50413, {100, 200, 50, 100000})
    {
        bigLog = std::make_unique<ActivityLog>(clock, kActivityLines);
        recordSampleEvents(kActivityLines, bigLog.get());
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
    return runOffscreenBenchmarks(argc, argv);
}
