#include "window/LocksPane.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/TickTimer.h"
#include "window/CellDelegates.h"
#include "window/LocksTableModels.h"
#include "window/PaneEmpty.h"
#include "window/PaneHeader.h"
#include "window/QueuedRefresh.h"
#include "window/TableStyle.h"

#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tt::win {

namespace {

QWidget *section(PaneHeader *header, QTableView *table, int minimumHeight, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(table, 1);
    box->setMinimumHeight(minimumHeight);
    return box;
}

} // namespace

LocksPane::LocksPane(AppModel &model, QWidget *parent) : Pane(parent), m_model(model)
{
    m_held = new HeldLocksModel(this);
    m_waiting = new WaitingRequestsModel(this);
    m_heldHeader = new PaneHeader(L("Held"), this);
    m_waitingHeader = new PaneHeader(L("Waiting"), this);

    m_heldTable = new QTableView(this);
    m_heldTable->setModel(m_held);
    applyQuietTable(m_heldTable, false);
    applyColumnWidths(m_heldTable, {ColumnWidth::range(160, 220), ColumnWidth::remaining(),
                                    ColumnWidth::range(140, 180), ColumnWidth::fixedAt(90)});
    m_heldTable->setItemDelegateForColumn(HeldLocksModel::FileColumn, new ElideDelegate(Qt::ElideMiddle, m_heldTable));
    m_heldTable->setItemDelegateForColumn(HeldLocksModel::FolderColumn, new ElideDelegate(Qt::ElideLeft, m_heldTable));
    m_heldTable->setItemDelegateForColumn(HeldLocksModel::HeldByColumn,
                                          new AgentBadgeDelegate(ColorRole::blue, m_heldTable));

    m_waitingTable = new QTableView(this);
    m_waitingTable->setModel(m_waiting);
    applyQuietTable(m_waitingTable, false);
    applyColumnWidths(m_waitingTable, {ColumnWidth::range(140, 180), ColumnWidth::remaining(), ColumnWidth::remaining(),
                                       ColumnWidth::fixedAt(70)});
    m_waitingTable->setItemDelegateForColumn(WaitingRequestsModel::AgentColumn,
                                             new AgentBadgeDelegate(ColorRole::orange, m_waitingTable));
    m_waitingTable->setItemDelegateForColumn(WaitingRequestsModel::WaitingForColumn,
                                             new ElideDelegate(Qt::ElideMiddle, m_waitingTable));
    m_waitingTable->setItemDelegateForColumn(WaitingRequestsModel::HolderColumn,
                                             new ElideDelegate(Qt::ElideRight, m_waitingTable));

    m_noLocks = PaneEmpty::overTable(m_heldTable, QStringLiteral("lock.open"), L("No files locked"));
    m_noWaiters = PaneEmpty::overTable(m_waitingTable, QStringLiteral("hourglass"), L("No agent is waiting"));

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(section(m_heldHeader, m_heldTable, 160, splitter));
    splitter->addWidget(section(m_waitingHeader, m_waitingTable, 140, splitter));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    TrelvoEngine &engine = m_model.engine();
    connect(&engine, &TrelvoEngine::locksChanged, m_changes, &QueuedRefresh::request);
    connect(&engine, &TrelvoEngine::queueChanged, m_changes, &QueuedRefresh::request);
    connect(&engine, &TrelvoEngine::countersChanged, m_changes, &QueuedRefresh::request);

    m_tick = new TickTimer(m_model.clock(), 1.0, this);
    connect(m_tick, &TickTimer::ticked, this, &LocksPane::tick);

    const QDateTime now = m_model.clock().now();
    m_held->setNow(now);
    m_waiting->setNow(now);
    refresh();
}

void LocksPane::refresh()
{
    const TrelvoEngine &engine = m_model.engine();
    m_held->setLocks(engine.sortedLocks());
    QHash<QString, QString> holders;
    holders.reserve(engine.locks().size());
    for (auto it = engine.locks().cbegin(); it != engine.locks().cend(); ++it)
        holders.insert(it.key(), it->agent);
    m_waiting->setRequests(engine.queue(), holders);

    m_heldHeader->setCount(int(engine.locks().size()));
    m_heldHeader->setNote(lifetimeNote(engine.lockTTL()));
    m_waitingHeader->setCount(int(m_waiting->rowCount()));
    m_waitingHeader->setNote(conflictsNote(engine.conflictsBlocked()));
    m_noLocks->setVisible(engine.locks().isEmpty());
    m_noWaiters->setVisible(m_waiting->rowCount() == 0);
}

void LocksPane::tick()
{
    const QDateTime now = m_model.clock().now();
    m_held->setNow(now);
    m_waiting->setNow(now);
}

bool LocksPane::showsNoLocksPlaceholder() const
{
    return !m_noLocks->isHidden();
}

bool LocksPane::showsNoWaitersPlaceholder() const
{
    return !m_noWaiters->isHidden();
}

QString LocksPane::conflictsNote(int conflicts)
{
    return Ln("%n conflicts blocked since launch.", conflicts);
}

QString LocksPane::lifetimeNote(double lockTTL)
{
    // Launch options refuse lifetimes beyond a double's whole range only; clamp what no integer holds.
    const double truncated = std::trunc(lockTTL);
    const qint64 seconds = truncated >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(truncated);
    return L("Locks release themselves after %@ s.", QString::number(seconds));
}

void LocksPane::showEvent(QShowEvent *event)
{
    Pane::showEvent(event);
    m_tick->start();
    tick();
}

void LocksPane::hideEvent(QHideEvent *event)
{
    Pane::hideEvent(event);
    m_tick->stop();
}

} // namespace tt::win
