#pragma once

#include "core/SnapshotRecord.h"
#include "window/Pane.h"

#include <QFuture>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QMessageBox;
class QTableView;

namespace tt {
class AppModel;
class FlashFlag;
class TickTimer;
} // namespace tt

namespace tt::win {

class PaneEmpty;
class QueuedRefresh;
class SnapshotTableModel;

// Every kept snapshot in a table; rewinds a file after a confirmation and shows the copies in
// the file manager.
class RewindPane : public Pane
{
    Q_OBJECT
public:
    using Rewinder = std::function<QFuture<bool>(const SnapshotRecord &)>;

    explicit RewindPane(AppModel &model, QWidget *parent = nullptr);
    ~RewindPane() override;

    QList<QAction *> toolbarActions() const override;
    QAction *snapshotsFolderAction() const { return m_openFolder; }
    SnapshotTableModel *recordsModel() const { return m_records; }
    QTableView *table() const { return m_table; }
    bool showsPlaceholder() const;
    // The failure line shown after a rewind that did not restore the file; empty when none.
    QString failureText() const;

    // The row button and the menu's first item: opens the confirmation for `record`. The dialog
    // acts on this record whatever the table shows when it is answered.
    QMessageBox *confirmRewind(const SnapshotRecord &record);
    // The context menu of a table row; empty when no record is at that row.
    QMenu *contextMenuForRow(int row);
    // Replaces the rewind (AppModel::rewind by default), for tests.
    void setRewinder(Rewinder rewinder) { m_rewinder = std::move(rewinder); }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rewind(const SnapshotRecord &record);

    AppModel &m_model;
    SnapshotTableModel *m_records;
    QTableView *m_table;
    PaneEmpty *m_empty;
    QLabel *m_failure;
    QAction *m_openFolder;
    QueuedRefresh *m_changes;
    TickTimer *m_relativeDates;
    Rewinder m_rewinder;
    FlashFlag *m_restored; // the row's "Restored" for 2 seconds
};

} // namespace tt::win
