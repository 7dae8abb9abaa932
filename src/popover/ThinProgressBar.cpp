#include "popover/ThinProgressBar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tt {

ThinProgressBar::ThinProgressBar(ColorRole tint, QWidget *parent) : QWidget(parent), m_tint(tint)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinProgressBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    painter.fillPath(trackPath, Theme::current().color(ColorRole::quaternaryLabel));
    if (m_fraction <= 0)
        return;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * m_fraction, track.height()), 2, 2);
    painter.fillPath(fill, Theme::current().color(m_tint));
}

} // namespace tt
