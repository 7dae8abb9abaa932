#include "widgets/LogoView.h"

#include "agents/AgentLogo.h"
#include "widgets/ImageSaturation.h"
#include "widgets/Symbol.h"

#include <QPainter>

#include <cmath>

namespace tt {

LogoView::LogoView(const std::optional<QString> &key, const QString &fallback, qreal size, QWidget *parent)
    : QWidget(parent), m_key(key), m_fallback(fallback), m_size(size)
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

void LogoView::setKey(const std::optional<QString> &key)
{
    if (key == m_key)
        return;
    m_key = key;
    update();
}

void LogoView::setSaturation(qreal saturation)
{
    if (qFuzzyCompare(saturation, m_saturation))
        return;
    m_saturation = saturation;
    update();
}

void LogoView::setTint(std::optional<ColorRole> tint)
{
    m_tint = tint;
    update();
}

bool LogoView::showsLogo() const
{
    return m_key && AgentLogo::image(*m_key, m_size).has_value();
}

QSize LogoView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

const QImage &LogoView::imageFor(const LogoImage &logo, const QColor &tint)
{
    // Only a single-colour mark takes the tint.
    const QRgb tintKey = logo.isTemplate ? tint.rgba() : 0;
    if (!m_shown.isNull() && m_shownSource == logo.image.cacheKey() && m_shownTint == tintKey &&
        qFuzzyCompare(m_shownSaturation, m_saturation))
        return m_shown;
    QImage image = logo.isTemplate ? AgentLogo::tinted(logo, tint) : logo.image;
    if (m_saturation < 1)
        image = withSaturation(image, m_saturation);
    m_shown = image;
    m_shownSource = logo.image.cacheKey();
    m_shownTint = tintKey;
    m_shownSaturation = m_saturation;
    return m_shown;
}

void LogoView::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);

    const std::optional<LogoImage> logo = m_key ? AgentLogo::image(*m_key, m_size) : std::nullopt;
    if (logo) {
        painter.drawImage(frame, imageFor(*logo, m_tint ? theme.color(*m_tint) : theme.color(ColorRole::label)));
        return;
    }
    m_shown = QImage();
    const QColor colour =
        withSaturation(m_tint ? theme.color(*m_tint, 0.5) : theme.color(ColorRole::secondaryLabel), m_saturation);
    const qreal side = m_size * 0.8;
    const QRectF symbolRect(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    Symbol::paint(painter, symbolRect, m_fallback, colour);
}

} // namespace tt
