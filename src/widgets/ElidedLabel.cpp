#include "widgets/ElidedLabel.h"

#include "widgets/TextColor.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tt {

namespace {

// The height of one line and where its baseline sits. DejaVu's underscore reaches below the
// font's descent, and at 10 and 11 px (15 and 16.5 device pixels in renders) a line of the font's
// height cuts it off: the line is made tall enough for it.
struct LineBox {
    int height;
    qreal baseline;
};

LineBox lineBox(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal underscore = metrics.ascent() + metrics.boundingRect(QChar(u'_')).bottom();
    return {int(std::ceil(std::max(metrics.height(), underscore))), metrics.ascent()};
}

} // namespace

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent), m_text(text), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateToolTip();
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    updateToolTip();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateToolTip();
    update();
}

void ElidedLabel::setColor(ColorRole role, qreal opacity)
{
    setTextColor(this, role, opacity);
}

QString ElidedLabel::shownText() const
{
    // Line breaks would draw a second line into a one-line label: they show as spaces.
    QString oneLine = m_text;
    oneLine.replace(u'\n', u' ');
    return fontMetrics().elidedText(oneLine, m_mode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    QString oneLine = m_text;
    oneLine.replace(u'\n', u' ');
    return QSize(metrics.horizontalAdvance(oneLine) + margins.left() + margins.right() + 1,
                 lineBox(font()).height + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int ellipsis = m_mode == Qt::ElideNone ? 0 : metrics.horizontalAdvance(QStringLiteral("…"));
    return QSize(ellipsis + margins.left() + margins.right(),
                 lineBox(font()).height + margins.top() + margins.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect area = contentsRect();
    const LineBox line = lineBox(font());
    const qreal top = area.top() + (area.height() - line.height) / 2.0;
    painter.drawText(QPointF(area.left(), top + line.baseline), shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::updateToolTip()
{
    if (toolTip() != m_ownToolTip)
        return; // someone else's tooltip
    QString oneLine = m_text;
    oneLine.replace(u'\n', u' ');
    m_ownToolTip = shownText() != oneLine ? m_text : QString();
    setToolTip(m_ownToolTip);
}

} // namespace tt
