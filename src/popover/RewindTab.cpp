#include "popover/RewindTab.h"

#include "core/Localization.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/SnapshotRow.h"
#include "popover/ViewRefresh.h"
#include "server/AppModel.h"
#include "widgets/EmptyRow.h"
#include "widgets/FileManager.h"
#include "widgets/SectionHeader.h"

#include <QBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace tt {

RewindTab::RewindTab(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_box(new RowColumn(8, this)), m_rows(m_box)
{
    setAttribute(Qt::WA_StaticContents); // a taller tab repaints only what moved
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new SectionHeader(L("Recent snapshots"), QStringLiteral("last 10"), this);
    column->addWidget(m_header);
    m_error = styledLabel(QString(), TextStyle::caption, ColorRole::red);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_empty = new EmptyRow(L("No snapshots yet. One is taken automatically, using a reflink clone, each time an agent "
                             "locks an existing file."),
                           this);
    column->addWidget(m_empty);
    column->addWidget(m_box);

    m_openFolder = new PopoverButton(PopoverButton::Kind::borderless, L("Open Snapshots Folder"), this);
    m_openFolder->setSymbol(QStringLiteral("folder"));
    m_openFolder->setTextStyle(TextStyle::caption);
    auto *folderLine = new QHBoxLayout;
    folderLine->setContentsMargins(0, 4, 0, 0);
    folderLine->addWidget(m_openFolder);
    folderLine->addStretch(1);
    column->addLayout(folderLine);
    column->addStretch(1);
    connect(m_openFolder, &QAbstractButton::clicked, this,
            [this] { FileManager::current().openFolder(m_model.snapshots().directory()); });

    // Every grant of an existing file takes a snapshot: merged, and only while the tab is seen.
    auto *changes = new ViewRefresh(this, [this] { refresh(); });
    connect(&model.snapshots(), &SnapshotStore::recordsChanged, changes, &ViewRefresh::request);
    connect(&model.snapshots(), &SnapshotStore::lastErrorChanged, this, &RewindTab::refreshError);
    refreshError();
    refresh();
}

void RewindTab::refresh()
{
    const QList<SnapshotRecord> recent = m_model.snapshots().recent();
    m_rows.sync(
        recent, [](const SnapshotRecord &record) { return record.id; },
        [this](const SnapshotRecord &record) { return new SnapshotRow(m_model, record, m_box); },
        [](SnapshotRow &row, const SnapshotRecord &record) {
            row.setRecord(record);
            row.refreshDate();
        });
    m_empty->setVisible(recent.isEmpty());
    m_box->setVisible(!recent.isEmpty());
    emit contentChanged();
}

void RewindTab::refreshError()
{
    const std::optional<QString> error = m_model.snapshots().lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    emit contentChanged();
}

void RewindTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ages ("2 minutes ago") as of the moment the tab appears.
    if (!event->spontaneous()) {
        for (SnapshotRow *row : m_rows.rows())
            row->refreshDate();
    }
}

} // namespace tt
