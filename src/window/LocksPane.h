#pragma once

#include "window/Pane.h"

class QTableView;

namespace tt {
class AppModel;
class TickTimer;
} // namespace tt

namespace tt::win {

class HeldLocksModel;
class PaneEmpty;
class PaneHeader;
class QueuedRefresh;
class WaitingRequestsModel;

// Which files are locked and who waits for them, in two stacked tables; the countdowns move
// once a second while the pane is visible.
class LocksPane : public Pane
{
    Q_OBJECT
public:
    explicit LocksPane(AppModel &model, QWidget *parent = nullptr);

    // The one-second refresh: the countdown columns, measured against the clock's time now.
    void tick();
    // Reads the engine again at once (changes normally arrive merged, from the event loop).
    void refresh();

    HeldLocksModel *heldModel() const { return m_held; }
    WaitingRequestsModel *waitingModel() const { return m_waiting; }
    PaneHeader *heldHeader() const { return m_heldHeader; }
    PaneHeader *waitingHeader() const { return m_waitingHeader; }
    bool showsNoLocksPlaceholder() const;
    bool showsNoWaitersPlaceholder() const;

    // "1 conflict blocked since launch." or "N conflicts blocked since launch.".
    static QString conflictsNote(int conflicts);
    // "Locks release themselves after N s." with the lifetime truncated to whole seconds.
    static QString lifetimeNote(double lockTTL);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AppModel &m_model;
    HeldLocksModel *m_held;
    WaitingRequestsModel *m_waiting;
    PaneHeader *m_heldHeader;
    PaneHeader *m_waitingHeader;
    QTableView *m_heldTable;
    QTableView *m_waitingTable;
    PaneEmpty *m_noLocks;
    PaneEmpty *m_noWaiters;
    QueuedRefresh *m_changes;
    TickTimer *m_tick;
};

} // namespace tt::win
