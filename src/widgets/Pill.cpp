#include "widgets/Pill.h"

#include "widgets/Symbol.h"
#include "widgets/ThemeBinding.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tt {

namespace {

constexpr qreal kHorizontalPadding = 7;
constexpr qreal kVerticalPadding = 2;
constexpr qreal kSpacing = 3;

QFont pillFont()
{
    return Theme::current().font(TextStyle::caption2, FontDesign::standard, QFont::DemiBold);
}

// The symbol stands as tall as the text's capitals and ascenders.
qreal symbolSide(const QFontMetricsF &metrics)
{
    return std::ceil(metrics.ascent());
}

} // namespace

Pill::Pill(const QString &text, const std::optional<QString> &symbol, ColorRole tint, QWidget *parent)
    : QWidget(parent), m_text(text), m_symbol(symbol), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bindToTheme(this, "font", [this] {
        setFont(pillFont());
        updateGeometry();
    });
}

void Pill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Pill::setSymbol(const std::optional<QString> &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Pill::setTint(ColorRole tint)
{
    m_tint = tint;
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = 2 * kHorizontalPadding + metrics.horizontalAdvance(m_text);
    if (m_symbol)
        width += symbolSide(metrics) + (m_text.isEmpty() ? 0 : kSpacing);
    const qreal height = 2 * kVerticalPadding + metrics.height();
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void Pill::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(m_tint, 0.13));
    painter.drawRoundedRect(bounds, radius, radius);

    const QColor foreground = theme.color(m_tint);
    const QFontMetricsF metrics(font());
    QRectF content = bounds.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    if (m_symbol) {
        const qreal side = symbolSide(metrics);
        const QRectF symbolRect(content.left(), content.center().y() - side / 2, side, side);
        Symbol::paint(painter, symbolRect, *m_symbol, foreground);
        content.setLeft(content.left() + side + kSpacing);
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_text, Qt::ElideRight, content.width() + 0.5));
}

} // namespace tt
