#include "popover/TrelvoBanner.h"

#include "core/Localization.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/SymbolView.h"
#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/PhaseText.h"
#include "widgets/TrelvoActions.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>

namespace tt {

QString bannerSubtitle(TrelvoPhase phase, const QList<QueuedRequest> &queue, const QHash<QString, FileLock> &locks,
                       const std::optional<LoopDetector::Verdict> &verdict, const std::optional<QString> &reason)
{
    switch (phase) {
    case TrelvoPhase::idle:
    case TrelvoPhase::armed:
        return L("File locks, snapshots and the loop breaker are on. It trips when edits keep undoing each other.");
    case TrelvoPhase::queuing: return queuingStatusText(queue, locks);
    case TrelvoPhase::tripped: return trippedStatusText(verdict, reason);
    }
    return QString();
}

TrelvoBanner::TrelvoBanner(AppModel &model, TrelvoActions &actions, QWidget *parent)
    : RoundedPanel({}, parent), m_model(model), m_actions(actions)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_shield = new SymbolView(QString(), ColorRole::green, QSize(26, 26), 24, this);
    top->addWidget(m_shield, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = styledLabel(QString(), TextStyle::headline, ColorRole::label);
    m_subtitle = styledLabel(QString(), TextStyle::caption, ColorRole::secondaryLabel);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    top->addLayout(texts, 1);
    column->addLayout(top);

    m_reset = new PopoverButton(PopoverButton::Kind::prominent, L("Reset Trelvo"), this);
    m_reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    m_reset->setTint(ColorRole::red);
    m_reset->setControlSize(PopoverButton::Size::large);
    m_reset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_reset);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_actions.resetTrelvo()->trigger(); });
    connect(m_actions.resetTrelvo(), &QAction::changed, this, &TrelvoBanner::followResetAction);
    followResetAction();
    refresh();
}

void TrelvoBanner::followResetAction()
{
    m_reset->setEnabled(m_actions.resetTrelvo()->isEnabled());
}

void TrelvoBanner::refresh()
{
    const TrelvoEngine &engine = m_model.engine();
    const TrelvoPhase phase = m_model.phase();
    const ColorRole tint = phaseColor(phase);
    // A new style repaints the panel: only when the phase's colour changed.
    if (tint != m_tint || !style().stroke) {
        m_tint = tint;
        Style panel;
        panel.radius = 10;
        panel.fill = m_tint;
        panel.fillOpacity = 0.12;
        panel.stroke = m_tint;
        panel.strokeOpacity = 0.35;
        setStyle(panel);
        m_shield->setColor(m_tint);
    }
    m_shield->setSymbol(phaseSymbol(phase));
    m_title->setText(title(phase));
    m_subtitle->setText(bannerSubtitle(phase, phase == TrelvoPhase::queuing ? engine.queue() : QList<QueuedRequest>{},
                                       engine.locks(), engine.tripVerdict(), engine.tripReason()));
    m_reset->setVisible(phase == TrelvoPhase::tripped);
    followResetAction();
}

QString TrelvoBanner::titleText() const
{
    return m_title->text();
}

QString TrelvoBanner::subtitleText() const
{
    return m_subtitle->text();
}

QString TrelvoBanner::symbolName() const
{
    return m_shield->symbol();
}

} // namespace tt
