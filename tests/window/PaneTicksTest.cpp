#include "WindowFixture.h"

#include "window/AgentTableModel.h"
#include "window/AgentsPane.h"
#include "window/LocksPane.h"
#include "window/LocksTableModels.h"
#include "window/RewindPane.h"
#include "window/SnapshotTableModel.h"

#include <functional>
#include <memory>

namespace tt::test {
namespace {

class PaneTicksTest : public WindowTest
{
};

// Every time column moves on at its pane's pace on the controller's clock, only while the pane
// is shown, and shows the clock's time again as soon as the pane comes back.
TEST_F(PaneTicksTest, TimeColumnsMoveOnTheClockOnlyWhileShown)
{
    options.lockTTL = 600;
    makeModel();
    struct Case {
        const char *name;
        double interval;
        // Builds the pane over a row made just now, so the next whole unit is one tick away.
        std::function<std::unique_ptr<Pane>()> make;
        std::function<QString(Pane &)> cell;
    };
    const auto text = [](QAbstractItemModel *table, int column) { return table->index(0, column).data().toString(); };
    const Case cases[] = {
        {"agents uptime", 30,
         [&] {
             AgentProcess started = agent(4242);
             started.startedAt = clock.now();
             model->monitor().setAgents({started});
             return std::make_unique<AgentsPane>(*model);
         },
         [&](Pane &pane) {
             return text(static_cast<AgentsPane &>(pane).agentsModel(), AgentTableModel::UptimeColumn);
         }},
        {"lock auto-release and request waited", 1,
         [&] {
             acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("claude-code"));
             acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("codex"));
             return std::make_unique<LocksPane>(*model);
         },
         [&](Pane &pane) {
             auto &locks = static_cast<LocksPane &>(pane);
             return text(locks.heldModel(), HeldLocksModel::AutoReleaseColumn) + u'|' +
                    text(locks.waitingModel(), WaitingRequestsModel::WaitedColumn);
         }},
        {"snapshot taken", 30,
         [&] {
             writeText(path("work/notes.txt"), "first");
             const SnapshotRecord record = snapshot(path("work/notes.txt"), QStringLiteral("claude-code"));
             // The store dates its records by the wall clock: this clock moves to that moment.
             clock.advance(std::max<qint64>(0, clock.now().msecsTo(record.date)) / 1000.0);
             return std::make_unique<RewindPane>(*model);
         },
         [&](Pane &pane) {
             return text(static_cast<RewindPane &>(pane).recordsModel(), SnapshotTableModel::TakenColumn);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Pane> pane = c.make();
        const auto shown = [&] { return c.cell(*pane).toStdString(); };
        pane->show();
        const std::string first = shown();
        ASSERT_FALSE(first.empty());
        ASSERT_NE(first, "|");
        clock.advance(c.interval * 0.9);
        EXPECT_EQ(shown(), first) << "ticked early";
        clock.advance(c.interval * 0.1);
        const std::string second = shown();
        EXPECT_NE(second, first) << "no tick after " << c.interval << " s";

        pane->hide();
        clock.advance(c.interval * 3);
        EXPECT_EQ(shown(), second) << "ticked while hidden";
        pane->show();
        EXPECT_NE(shown(), second) << "stale after showing again";
    }
}

} // namespace
} // namespace tt::test
