// Time to open the tray popover on each tab with a busy controller, the cost of one model
// update applied to an open Monitor tab, and what a built but hidden popover adds to a burst of
// grants.
#include "core/Localization.h"
#include "popover/MenuContentView.h"
#include "popover/MonitorTab.h"
#include "server/AppModel.h"
#include "widgets/TrelvoActions.h"

#include "BusyController.h"
#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

using namespace tt;

// A controller with 100 snapshots, 50 held locks each with one waiter, 20 running agents and a
// full activity log (the log keeps its newest 200 of the 500 events recorded).
struct BusyController : bench::BusyController {
    BusyController() : bench::BusyController(50412, {100, 50, 20, 1000}) { recordSampleEvents(500); }
};

BusyController &busy()
{
    static BusyController controller;
    return controller;
}

// Builds the popover, lays it out at its fitting height and paints it once, as the tray does.
void openTab(benchmark::State &state, PopoverTab tab)
{
    BusyController &c = busy();
    for (auto _ : state) {
        auto view = std::make_unique<MenuContentView>(*c.model, *c.actions, tab);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        view->resize(MenuContentView::popoverWidth, view->heightForWidth(MenuContentView::popoverWidth));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab().width());
        // Closing is not part of opening.
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(openTab, monitor, PopoverTab::monitor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openTab, rewind, PopoverTab::rewind)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openTab, setup, PopoverTab::setup)->Unit(benchmark::kMillisecond);

// The kinds of change measured, each alone and all in turn.
enum Change { activityEvent, lockTakenOrGiven, agentPausedOrResumed, mixed };

// One change of the controller reaching an open Monitor tab, with the queued height check and
// the layout of what changed (the event loop runs after each change); with the paint of the
// changed region too in the "painted" cases. On screen, paints are merged per frame, however
// many changes came in between.
void updateOpenMonitor(benchmark::State &state, Change kind, bool painted)
{
    BusyController &c = busy();
    MenuContentView view(*c.model, *c.actions, PopoverTab::monitor);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.resize(MenuContentView::popoverWidth, view.heightForWidth(MenuContentView::popoverWidth));
    QCoreApplication::processEvents();
    view.setUpdatesEnabled(painted);
    TrelvoEngine &engine = c.model->engine();
    // A new file for every lock, so the loop breaker's request rate never trips.
    const auto file = [&c](std::int64_t n) {
        return c.dir.path() + QStringLiteral("/work/src/module/bench%1.txt").arg(n);
    };
    QList<AgentProcess> agents = c.model->monitor().agents();
    std::int64_t step = 0;
    bool holding = false;
    for (auto _ : state) {
        const std::int64_t change = kind == mixed ? step % 3 : std::int64_t(kind);
        switch (change) {
        case activityEvent: c.model->activity().record(ActivityEvent::Kind::grant, "codex", file(step)); break;
        case lockTakenOrGiven:
            if (holding)
                engine.release(file(step - 1), QStringLiteral("codex"), std::nullopt);
            else
                engine.acquire("codex", std::nullopt, file(step), 600, QUuid::createUuid(),
                               [](const AcquireOutcome &) {});
            holding = !holding;
            break;
        default: {
            AgentProcess &agent = agents[int(step % agents.size())];
            agent.isStopped = !agent.isStopped;
            c.model->monitor().setAgents(agents);
            break;
        }
        }
        ++step;
        QCoreApplication::processEvents();
    }
    if (holding)
        engine.release(file(step - 1), QStringLiteral("codex"), std::nullopt);
}
#define TT_UPDATE_BENCH(name, kind, painted)                                                                           \
    BENCHMARK_CAPTURE(updateOpenMonitor, name, kind, painted)->Iterations(1000)->Unit(benchmark::kMicrosecond)
TT_UPDATE_BENCH(activityEvent, activityEvent, false);
TT_UPDATE_BENCH(lockTakenOrGiven, lockTakenOrGiven, false);
TT_UPDATE_BENCH(agentPausedOrResumed, agentPausedOrResumed, false);
TT_UPDATE_BENCH(allInTurn, mixed, false);
TT_UPDATE_BENCH(activityEventPainted, activityEvent, true);
TT_UPDATE_BENCH(lockTakenOrGivenPainted, lockTakenOrGiven, true);
TT_UPDATE_BENCH(agentPausedOrResumedPainted, agentPausedOrResumed, true);
TT_UPDATE_BENCH(allInTurnPainted, mixed, true);

// 1,000 grants of new files, each on its own turn of the event loop as the server answers them,
// with its GRANT event, the locks held until the end. Milliseconds.
double grantThousand(AppModel &model, const QString &folder)
{
    TrelvoEngine &engine = model.engine();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 1000; ++i) {
        const QString file = folder + QStringLiteral("/burst%1.txt").arg(i);
        engine.acquire("codex", std::nullopt, file, 600, QUuid::createUuid(), [](const AcquireOutcome &) {});
        model.activity().record(ActivityEvent::Kind::grant, QStringLiteral("codex"), file);
        QCoreApplication::processEvents();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    for (int i = 0; i < 1000; ++i)
        engine.release(folder + QStringLiteral("/burst%1.txt").arg(i), QStringLiteral("codex"), std::nullopt);
    QCoreApplication::processEvents();
    return ms;
}

// The same 1,000 grants with the popover built and hidden (as once the tray opened and closed it)
// and with no popover, in turn; the time is the hidden popover's, "ratio" the one to none.
void grantsWithHiddenPopover(benchmark::State &state)
{
    bench::BusyController withPopover(50413, {0, 0, 0, 1000});
    bench::BusyController without(50414, {0, 0, 0, 1000});
    MenuContentView view(*withPopover.model, *withPopover.actions, PopoverTab::monitor);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.resize(MenuContentView::popoverWidth, view.heightForWidth(MenuContentView::popoverWidth));
    QCoreApplication::processEvents();
    view.hide();
    QCoreApplication::processEvents();
    double hidden = 0;
    double none = 0;
    for (auto _ : state) {
        const double ms = grantThousand(*withPopover.model, withPopover.dir.path() + QStringLiteral("/work"));
        state.SetIterationTime(ms / 1000);
        hidden += ms;
        none += grantThousand(*without.model, without.dir.path() + QStringLiteral("/work"));
    }
    state.counters["none_ms"] = none / double(state.iterations());
    state.counters["ratio"] = none > 0 ? hidden / none : 0;
}
BENCHMARK(grantsWithHiddenPopover)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
