#include "popover/SnapshotRow.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "core/WhenFinished.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/SymbolView.h"
#include "server/AppModel.h"
#include "widgets/AgentBadge.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FlashFlag.h"
#include "widgets/PathText.h"
#include "widgets/RelativeDate.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

SnapshotRow::SnapshotRow(AppModel &model, const SnapshotRecord &record, QWidget *parent)
    : RoundedPanel({}, parent), m_model(model), m_record(record), m_outcome(new FlashFlag(model.clock(), 2.0, this))
{
    const Theme &theme = Theme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_kind = new SymbolView(QString(), ColorRole::purple, QSize(18, 18), 15, this);
    row->addWidget(m_kind);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_file = new ElidedLabel(QString(), Qt::ElideRight, this);
    m_file->setFont(theme.font(TextStyle::callout, FontDesign::monospaced, QFont::Medium));
    texts->addWidget(m_file);
    auto *who = new QHBoxLayout;
    who->setSpacing(5);
    m_agent = new AgentBadge(record.agent, ColorRole::purple, this);
    m_date = styledLabel(QString(), TextStyle::caption2, ColorRole::secondaryLabel);
    who->addWidget(m_agent);
    who->addWidget(m_date);
    who->addStretch(1);
    texts->addLayout(who);
    m_folder = new ElidedLabel(QString(), Qt::ElideLeft, this);
    m_folder->setFont(theme.font(TextStyle::caption2, FontDesign::monospaced));
    m_folder->setColor(ColorRole::tertiaryLabel);
    texts->addWidget(m_folder);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    m_button = new PopoverButton(PopoverButton::Kind::bordered, QString(), this);
    m_button->setControlSize(PopoverButton::Size::small);
    m_button->setTextStyle(TextStyle::callout);
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &SnapshotRow::rewind);
    connect(m_outcome, &FlashFlag::changed, this, [this](bool raised) {
        if (!raised && (m_state == RewindState::done || m_state == RewindState::failed))
            setState(RewindState::idle);
    });

    // As wide as its widest label, so the texts beside it stay put while the state changes.
    int widest = 0;
    for (RewindState each : {RewindState::done, RewindState::failed, RewindState::idle}) {
        setState(each);
        widest = std::max(widest, m_button->sizeHint().width());
    }
    m_button->setMinimumWidth(widest);
    showRecord();
}

void SnapshotRow::setRecord(const SnapshotRecord &record)
{
    if (record == m_record)
        return;
    m_record = record;
    showRecord();
}

void SnapshotRow::showRecord()
{
    m_kind->setSymbol(m_record.isClone ? QStringLiteral("square.on.square.dashed") : QStringLiteral("doc.on.doc"));
    m_kind->setToolTip(m_record.isClone ? L("Reflink clone: uses no extra disk space until the file changes")
                                        : L("Regular copy"));
    m_file->setText(lastPathComponent(m_record.originalPath));
    m_agent->setAgent(m_record.agent);
    m_folder->setText(displayPath(parentPath(m_record.originalPath)));
    m_button->setToolTip(
        L("Restore this version to %@. The current version is snapshotted first.", displayPath(m_record.originalPath)));
    refreshDate();
}

void SnapshotRow::refreshDate()
{
    m_date->setText(relativeDateText(m_record.date, m_model.clock().now()));
}

void SnapshotRow::rewind()
{
    if (m_state == RewindState::working)
        return;
    setState(RewindState::working);
    // A row that goes first takes its result with it.
    whenFinished(this, m_model.rewind(m_record), [this](const QFuture<bool> &finished) {
        const bool restored = !finished.isCanceled() && finished.resultCount() > 0 && finished.result();
        setState(restored ? RewindState::done : RewindState::failed);
        m_outcome->raise();
    });
}

void SnapshotRow::setState(RewindState state)
{
    m_state = state;
    m_button->setBusy(state == RewindState::working);
    m_button->setEnabled(state != RewindState::working);
    switch (state) {
    case RewindState::idle:
        m_button->setText(L("Rewind"));
        m_button->setSymbol(std::nullopt);
        break;
    case RewindState::working:
        m_button->setText(L("Rewind"));
        m_button->setSymbol(std::nullopt);
        break;
    case RewindState::done:
        m_button->setText(L("Restored"));
        m_button->setSymbol(QStringLiteral("checkmark"));
        break;
    case RewindState::failed:
        m_button->setText(L("Failed"));
        m_button->setSymbol(std::nullopt);
        break;
    }
    m_button->updateGeometry();
}

QString SnapshotRow::fileText() const
{
    return m_file->text();
}

QString SnapshotRow::folderText() const
{
    return m_folder->text();
}

QString SnapshotRow::dateText() const
{
    return m_date->text();
}

QString SnapshotRow::kindSymbol() const
{
    return m_kind->symbol();
}

} // namespace tt
