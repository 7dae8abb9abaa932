#include "window/OverviewParts.h"

#include "agents/AgentLogo.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/ActivityKindStyle.h"
#include "widgets/Card.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PathText.h"
#include "widgets/PhaseStyle.h"
#include "widgets/PhaseText.h"
#include "widgets/TextColor.h"
#include "widgets/ThemeBinding.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tt::win {

namespace {

RoundedPanel::Style heroStyle(TrelvoPhase phase)
{
    RoundedPanel::Style style;
    style.radius = 12;
    style.fill = phaseColor(phase);
    style.fillOpacity = 0.08;
    style.stroke = phaseColor(phase);
    style.strokeOpacity = 0.25;
    return style;
}

} // namespace

StatusHero::StatusHero(AppModel &model, QWidget *parent)
    : RoundedPanel(heroStyle(model.phase()), parent), m_model(model)
{
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);
    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(52);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setFont(theme.font(TextStyle::title2, FontDesign::standard, QFont::DemiBold));
    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(theme.font(TextStyle::body));
    setTextColor(m_subtitle, ColorRole::secondaryLabel);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    m_reset = new QPushButton(L("Reset Trelvo"), this);
    m_reset->setFont(theme.font(TextStyle::body, FontDesign::standard, QFont::DemiBold));
    setThemedStyleSheet(m_reset, [] {
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                              " padding: 7px 16px; }")
            .arg(Theme::current().color(ColorRole::red).name());
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.engine().reset(); });
    layout->addWidget(m_reset, 0, Qt::AlignVCenter);
    refresh();
}

void StatusHero::refresh()
{
    const TrelvoPhase phase = m_model.phase();
    setStyle(heroStyle(phase));
    setSymbolPixmap(m_symbol, phaseSymbol(phase), phaseColor(phase), 38);
    m_title->setText(title(phase));
    m_subtitle->setText(subtitle(m_model));
    m_reset->setVisible(phase == TrelvoPhase::tripped);
}

QString StatusHero::titleText() const
{
    return m_title->text();
}

QString StatusHero::subtitleText() const
{
    return m_subtitle->text();
}

bool StatusHero::showsReset() const
{
    return !m_reset->isHidden();
}

QString StatusHero::subtitle(const AppModel &model)
{
    const TrelvoEngine &engine = model.engine();
    switch (model.phase()) {
    case TrelvoPhase::idle:
    case TrelvoPhase::armed:
        return L("File locks, snapshots and the loop breaker are on. Agents take turns on each file.");
    case TrelvoPhase::queuing: return queuingStatusText(engine.queue(), engine.locks());
    case TrelvoPhase::tripped: return trippedStatusText(engine.tripVerdict(), engine.tripReason());
    }
    return {};
}

namespace {
RoundedPanel::Style tileStyle()
{
    RoundedPanel::Style style;
    style.radius = 10;
    style.fill = ColorRole::secondaryWindowBackground;
    style.fillOpacity = 1.0;
    return style;
}
} // namespace

MetricTile::MetricTile(const QString &label, const QString &symbol, ColorRole tint_, QWidget *parent)
    : RoundedPanel(tileStyle(), parent)
{
    const Theme &theme = Theme::current();
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto *image = new QLabel(this);
    setSymbolPixmap(image, symbol, tint_, 17);
    layout->addWidget(image);
    m_value = new QLabel(this);
    m_value->setFont(theme.font(30, FontDesign::standard, QFont::DemiBold));
    layout->addWidget(m_value);
    auto *text = new QLabel(label, this);
    text->setWordWrap(true); // four tiles share the row at the smallest window size in every language
    text->setFont(theme.font(TextStyle::callout));
    setTextColor(text, ColorRole::secondaryLabel);
    layout->addWidget(text);
    layout->addStretch(1); // tiles of one row share a height; their content stays at the top
    setValue(0);
}

void MetricTile::setValue(int value)
{
    m_value->setText(L("%lld", qlonglong(value)));
}

QString MetricTile::valueText() const
{
    return m_value->text();
}

void MetricTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    RoundedPanel::mouseReleaseEvent(event);
}

PaneLabel::PaneLabel(const QString &title, const QString &action, std::function<void()> perform, QWidget *parent)
    : QWidget(parent)
{
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    auto *label = new QLabel(title, this);
    label->setFont(theme.font(TextStyle::headline));
    layout->addWidget(label);
    layout->addStretch(1);
    auto *link = new QPushButton(action, this);
    link->setObjectName(QStringLiteral("paneLabelLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(theme.font(TextStyle::callout));
    setThemedStyleSheet(link, [] {
        return QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
            .arg(Theme::current().color(ColorRole::link).name());
    });
    connect(link, &QPushButton::clicked, this, [perform] { perform(); });
    layout->addWidget(link);
}

OverviewBox::OverviewBox(PaneLabel *label, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label->setParent(this);
    layout->addWidget(label);
    auto *card = new Card(this);
    m_content = card->contentLayout();
    // Full width: the placeholder centres its text in the whole box, not at the leading edge.
    m_content->setAlignment(Qt::AlignTop);
    m_content->setSpacing(0);
    layout->addWidget(card);
    layout->addStretch(1);
}

void OverviewBox::clear()
{
    while (QLayoutItem *item = m_content->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
}

AgentLine::AgentLine(const AgentProcess &agent, QWidget *parent) : QWidget(parent)
{
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(10);
    auto *logo = new QLabel(this);
    setLogoPixmap(logo, logoKey(agent.kind), symbol(agent.kind), 22);
    logo->setFixedSize(22, 22);
    layout->addWidget(logo);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(displayName(agent.kind), this);
    name->setFont(theme.font(TextStyle::body, FontDesign::standard, QFont::Medium));
    texts->addWidget(name);
    auto *detail = new ElidedLabel(oneLine(detailText(agent)), Qt::ElideMiddle, this);
    detail->setFont(theme.font(TextStyle::caption));
    detail->setColor(ColorRole::secondaryLabel);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto *state = new QLabel(agent.isStopped ? L("Paused") : L("Running"), this);
    state->setFont(theme.font(TextStyle::caption));
    setTextColor(state, agent.isStopped ? ColorRole::orange : ColorRole::secondaryLabel);
    layout->addWidget(state);
}

QString AgentLine::detailText(const AgentProcess &agent)
{
    QStringList parts;
    if (agent.cwd)
        parts << lastPathComponent(*agent.cwd);
    if (agent.gitBranch)
        parts << *agent.gitBranch;
    return parts.join(QStringLiteral(" · "));
}

OverviewActivityLine::OverviewActivityLine(const ActivityEvent &event, QWidget *parent) : QWidget(parent)
{
    const Theme &theme = Theme::current();
    const QFont font = theme.font(TextStyle::caption, FontDesign::monospaced);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *time = new QLabel(activityTimeText(event.at), this);
    time->setFont(font);
    setTextColor(time, ColorRole::tertiaryLabel);
    layout->addWidget(time, 0, Qt::AlignBaseline);
    auto *kind = new QLabel(activityKindLabel(event.kind), this);
    kind->setFont(theme.font(TextStyle::caption, FontDesign::monospaced, QFont::DemiBold));
    kind->setFixedWidth(58);
    setTextColor(kind, activityKindColor(event.kind));
    layout->addWidget(kind, 0, Qt::AlignBaseline);
    auto *detail = new ElidedLabel(oneLine(detailText(event)), Qt::ElideMiddle, this);
    detail->setFont(font);
    layout->addWidget(detail, 1);
}

QString OverviewActivityLine::detailText(const ActivityEvent &event)
{
    switch (event.kind) {
    case ActivityEvent::Kind::trip: return event.detail.value_or(QString());
    case ActivityEvent::Kind::reset: return event.agent + QStringLiteral("  ") + event.file;
    default: return event.agent + QStringLiteral("  ") + lastPathComponent(event.file);
    }
}

} // namespace tt::win
