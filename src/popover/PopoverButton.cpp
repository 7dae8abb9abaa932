#include "popover/PopoverButton.h"

#include "widgets/Symbol.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace tt {

namespace {
constexpr int symbolGap = 4;
}

PopoverButton::PopoverButton(Kind kind, const QString &text, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(Theme::current().font(TextStyle::body));
    if (kind == Kind::prominent)
        m_tint = ColorRole::accent;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PopoverButton::setSymbol(const std::optional<QString> &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PopoverButton::setTint(ColorRole tint)
{
    m_tint = tint;
    update();
}

void PopoverButton::setTextStyle(TextStyle style)
{
    setFont(Theme::current().font(style));
}

void PopoverButton::setControlSize(Size size)
{
    m_size = size;
    updateGeometry();
}

void PopoverButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateSpin();
    update();
}

void PopoverButton::updateSpin()
{
    if (m_busy && isVisible()) {
        if (!m_spin.isActive())
            m_spin.start(50, this);
    } else {
        m_spin.stop();
    }
}

void PopoverButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spin.timerId())
        return QAbstractButton::timerEvent(event);
    m_angle = (m_angle + 30) % 360;
    update();
}

void PopoverButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateSpin();
}

void PopoverButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateSpin();
}

void PopoverButton::setSymbolFrame(int edge)
{
    m_symbolFrame = edge;
    updateGeometry();
}

QMargins PopoverButton::padding() const
{
    if (m_kind != Kind::prominent && m_kind != Kind::bordered)
        return {};
    switch (m_size) {
    case Size::small: return {8, 3, 8, 3};
    case Size::regular: return {10, 4, 10, 4};
    case Size::large: return {12, 7, 12, 7};
    }
    return {};
}

QSize PopoverButton::sizeHint() const
{
    if (m_kind == Kind::symbolOnly)
        return {m_symbolFrame, m_symbolFrame};
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    const int line = metrics.height();
    if (m_symbol)
        width += line + (text().isEmpty() ? 0 : symbolGap);
    const QMargins pad = padding();
    return {width + pad.left() + pad.right() + 1, line + pad.top() + pad.bottom()};
}

QSize PopoverButton::minimumSizeHint() const
{
    return sizeHint();
}

void PopoverButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void PopoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::current();
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.7);

    const QRectF bounds = QRectF(rect());
    QColor foreground = theme.color(m_tint);
    if (m_kind == Kind::prominent) {
        QPainterPath capsule;
        capsule.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(capsule, theme.color(m_tint));
        foreground = Qt::white;
    } else if (m_kind == Kind::bordered) {
        QPainterPath capsule;
        capsule.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(capsule, theme.color(ColorRole::textBackground));
        painter.setPen(QPen(theme.color(ColorRole::quaternaryLabel, 2.5), 1));
        painter.drawPath(capsule);
        foreground = theme.color(ColorRole::label);
    }

    const QMargins pad = padding();
    const QRectF inner = bounds.marginsRemoved(QMarginsF(pad));
    if (m_kind == Kind::symbolOnly) {
        if (m_symbol)
            Symbol::paint(painter, inner, *m_symbol, foreground);
        return;
    }

    const QFontMetrics metrics(font());
    const int line = metrics.height();
    if (m_busy) {
        // A small ring where the label was.
        const qreal edge = std::min<qreal>(line, inner.height()) - 2;
        const QRectF ring(inner.center().x() - edge / 2, inner.center().y() - edge / 2, edge, edge);
        QPen pen(foreground, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(ring, (90 - m_angle) * 16, 270 * 16);
        return;
    }

    const int textWidth = metrics.horizontalAdvance(text());
    const qreal contentWidth = textWidth + (m_symbol ? line + (text().isEmpty() ? 0 : symbolGap) : 0);
    qreal x = inner.left() + std::max<qreal>(0, (inner.width() - contentWidth) / 2);
    if (m_symbol) {
        Symbol::paint(painter, QRectF(x, inner.center().y() - line / 2.0, line, line), *m_symbol, foreground);
        x += line + symbolGap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    const QRectF textRect(x, inner.top(), inner.right() - x, inner.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, int(textRect.width()) + 1));
}

} // namespace tt
