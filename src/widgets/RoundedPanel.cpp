#include "widgets/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace tt {

RoundedPanel::RoundedPanel(const Style &style, QWidget *parent) : QWidget(parent), m_style(style)
{
}

void RoundedPanel::setStyle(const Style &style)
{
    m_style = style;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(m_style.fill, m_style.fillOpacity));
    painter.drawRoundedRect(bounds, m_style.radius, m_style.radius);
    if (m_style.stroke) {
        // A 1 px border inside the shape: the pen runs half a pixel in from the edge.
        const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::max(0.0, m_style.radius - 0.5);
        painter.setPen(QPen(theme.color(*m_style.stroke, m_style.strokeOpacity), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, radius, radius);
    }
}

} // namespace tt
