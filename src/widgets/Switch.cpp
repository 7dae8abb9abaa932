#include "widgets/Switch.h"

#include "widgets/ThemeBinding.h"

#include <QFocusEvent>
#include <QPainter>

namespace tt {

namespace {

constexpr int kTextGap = 8;

QSize trackSize(Switch::Size size)
{
    return size == Switch::Size::mini ? QSize(26, 15) : QSize(32, 18);
}

TextStyle textStyle(Switch::Size size)
{
    return size == Switch::Size::mini ? TextStyle::callout : TextStyle::body;
}

} // namespace

Switch::Switch(const QString &text, Size size, QWidget *parent)
    : QAbstractButton(parent), m_size(size), m_textStyle(textStyle(size))
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bindToTheme(this, "font", [this] { setFont(Theme::current().font(m_textStyle)); });
}

void Switch::setTextStyle(TextStyle style)
{
    m_textStyle = style;
    setFont(Theme::current().font(style));
}

QSize Switch::sizeHint() const
{
    const QSize track = trackSize(m_size);
    if (text().isEmpty())
        return track;
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(text()) + kTextGap + track.width(),
                 std::max(track.height(), metrics.height()));
}

void Switch::focusInEvent(QFocusEvent *event)
{
    m_focus.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void Switch::mousePressEvent(QMouseEvent *event)
{
    m_focus.mousePressed();
    QAbstractButton::mousePressEvent(event);
}

void Switch::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);

    const QSize size = trackSize(m_size);
    const QRectF track(width() - size.width(), (height() - size.height()) / 2.0, size.width(), size.height());
    if (!text().isEmpty()) {
        painter.setPen(theme.color(ColorRole::label));
        painter.setFont(font());
        painter.drawText(QRectF(0, 0, track.left() - kTextGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme.color(ColorRole::accent) : theme.color(ColorRole::gray, 0.35));
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 2;
    const qreal x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(isDown() ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));

    if (showsFocusRing()) {
        painter.setPen(QPen(theme.color(ColorRole::accent, 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

} // namespace tt
