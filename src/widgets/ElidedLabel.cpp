#include "widgets/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace tt {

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

void ElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    m_hasColor = true;
    update();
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
                 metrics.height() + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int ellipsis = m_mode == Qt::ElideNone ? 0 : metrics.horizontalAdvance(QStringLiteral("…"));
    return QSize(ellipsis + margins.left() + margins.right(), metrics.height() + margins.top() + margins.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_hasColor ? m_color : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     shownText());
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
