#include "widgets/AgentBadge.h"

#include "agents/AgentLogo.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LogoView.h"
#include "widgets/ThemeBinding.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tt {

AgentBadge::AgentBadge(const QString &agent, ColorRole tint, QWidget *parent)
    : QWidget(parent), m_agent(agent), m_tint(tint),
      m_logo(new LogoView(logoKeyForAgentID(agent), QStringLiteral("person.crop.circle"), 12, this)),
      m_label(new ElidedLabel(agent, Qt::ElideRight, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    layout->addWidget(m_logo, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    m_logo->setTint(tint);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_label->setColor(tint);
    bindToTheme(m_label, "font", [label = m_label] {
        label->setFont(Theme::current().font(TextStyle::caption2, FontDesign::monospaced, QFont::Medium));
    });
}

void AgentBadge::setAgent(const QString &agent)
{
    if (agent == m_agent)
        return;
    m_agent = agent;
    m_logo->setKey(logoKeyForAgentID(agent));
    m_label->setText(agent);
    updateGeometry();
}

void AgentBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::current().color(m_tint, 0.12));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
}

} // namespace tt
