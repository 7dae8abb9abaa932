#include "window/RewindPane.h"

#include "core/Localization.h"
#include "core/WhenFinished.h"
#include "server/AppModel.h"
#include "widgets/FileManager.h"
#include "widgets/FlashFlag.h"
#include "widgets/PathText.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "widgets/TickTimer.h"
#include "window/CellDelegates.h"
#include "window/CellText.h"
#include "window/ConfirmDialog.h"
#include "window/PaneEmpty.h"
#include "window/PaneIcons.h"
#include "window/QueuedRefresh.h"
#include "window/SnapshotTableModel.h"
#include "window/TableStyle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QVBoxLayout>

namespace tt::win {

RewindPane::RewindPane(AppModel &model, QWidget *parent) : Pane(parent), m_model(model)
{
    m_rewinder = [this](const SnapshotRecord &record) { return m_model.rewind(record); };
    m_records = new SnapshotTableModel(this);
    m_restored = new FlashFlag(m_model.clock(), 2.0, this);
    connect(m_restored, &FlashFlag::changed, this, [this](bool restored) {
        if (!restored)
            m_records->setRestored(std::nullopt);
    });
    m_table = new QTableView(this);
    m_table->setModel(m_records);
    applyQuietTable(m_table, true);
    applyColumnWidths(m_table, {ColumnWidth::range(160, 220), ColumnWidth::remaining(), ColumnWidth::range(130, 170),
                                ColumnWidth::fixedAt(110), ColumnWidth::fixedAt(80)});
    m_table->setItemDelegateForColumn(SnapshotTableModel::FileColumn, new ElideDelegate(Qt::ElideMiddle, m_table));
    m_table->setItemDelegateForColumn(SnapshotTableModel::FolderColumn, new ElideDelegate(Qt::ElideLeft, m_table));
    m_table->setItemDelegateForColumn(SnapshotTableModel::AgentColumn,
                                      new AgentBadgeDelegate(ColorRole::purple, m_table));
    m_table->setItemDelegateForColumn(
        SnapshotTableModel::ButtonColumn,
        new RowButtonsDelegate(
            [this](int row) {
                RowButtonsDelegate::Button button;
                button.bordered = true;
                button.text = m_records->index(row, SnapshotTableModel::ButtonColumn).data().toString();
                button.enabled = m_records->restored() != m_records->rowAt(row).id;
                return QList<RowButtonsDelegate::Button>{button};
            },
            [this](int row, int) { confirmRewind(m_records->rowAt(row)); }, m_table));
    showRowContextMenus(m_table, [this](int row) { return contextMenuForRow(row); });
    m_empty = PaneEmpty::overTable(m_table, QStringLiteral("clock.arrow.circlepath"),
                                   L("No snapshots yet. One is taken each time an agent locks an existing file."));

    m_failure = new QLabel(this);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(16, 8, 16, 8);
    m_failure->setFont(Theme::current().font(TextStyle::callout));
    setTextColor(m_failure, ColorRole::red);
    m_failure->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_failure);
    layout->addWidget(m_table, 1);

    m_openFolder = new QAction(L("Snapshots Folder"), this);
    setSymbolIcon(m_openFolder, QStringLiteral("folder"), ColorRole::secondaryLabel, 16);
    m_openFolder->setToolTip(L("Open the snapshots folder in the file manager"));
    connect(m_openFolder, &QAction::triggered, this,
            [this] { FileManager::current().openFolder(m_model.snapshots().directory()); });

    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    connect(&m_model.snapshots(), &SnapshotStore::recordsChanged, m_changes, &QueuedRefresh::request);
    // "2 minutes ago" moves on while the pane is up.
    m_relativeDates = new TickTimer(m_model.clock(), 30.0, this);
    connect(m_relativeDates, &TickTimer::ticked, this, [this] { m_records->setNow(m_relativeDates->now()); });
    refresh();
}

RewindPane::~RewindPane() = default;

void RewindPane::showEvent(QShowEvent *event)
{
    Pane::showEvent(event);
    m_relativeDates->start();
    m_records->setNow(m_relativeDates->now());
}

void RewindPane::hideEvent(QHideEvent *event)
{
    Pane::hideEvent(event);
    m_relativeDates->stop();
}

QList<QAction *> RewindPane::toolbarActions() const
{
    return {m_openFolder};
}

bool RewindPane::showsPlaceholder() const
{
    return !m_empty->isHidden();
}

QString RewindPane::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void RewindPane::refresh()
{
    m_records->setNow(m_model.clock().now());
    m_records->setRecords(m_model.snapshots().records());
    m_empty->setVisible(m_records->rowCount() == 0);
}

QMessageBox *RewindPane::confirmRewind(const SnapshotRecord &record)
{
    const QString name = lastPathComponent(record.originalPath);
    return openConfirmation(this, L("Rewind %@?", oneLine(name)),
                            L("The file goes back to the version from before %@ edited it. The current version is "
                              "snapshotted first, so this can be undone.",
                              record.agent),
                            L("Rewind"), [this, record] { rewind(record); });
}

QMenu *RewindPane::contextMenuForRow(int row)
{
    if (row < 0 || row >= m_records->rowCount())
        return nullptr;
    const SnapshotRecord record = m_records->rowAt(row);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L("Rewind %@…", oneLine(lastPathComponent(record.originalPath))), this,
                    [this, record] { confirmRewind(record); });
    menu->addAction(L("Show Snapshot in file manager"), this,
                    [record] { FileManager::current().reveal(record.snapshotPath); });
    menu->addAction(L("Show Original in file manager"), this,
                    [record] { FileManager::current().reveal(record.originalPath); });
    return menu;
}

void RewindPane::rewind(const SnapshotRecord &record)
{
    m_failure->hide();
    whenFinished(this, m_rewinder(record), [this, record](const QFuture<bool> &finished) {
        const bool restored = !finished.isCanceled() && finished.resultCount() > 0 && finished.result();
        if (!restored) {
            m_failure->setText(L("Could not rewind %@. The file was left as it was.",
                                 oneLine(lastPathComponent(record.originalPath))));
            m_failure->setToolTip(fullTextToolTip(record.originalPath));
            m_failure->show();
            return;
        }
        m_records->setRestored(record.id);
        m_restored->raise();
    });
}

} // namespace tt::win
