#include "popover/SymbolView.h"

#include "widgets/Symbol.h"

#include <QPainter>

namespace tt {

SymbolView::SymbolView(const QString &symbol, ColorRole color, QSize frame, qreal glyphSize, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_glyph(glyphSize)
{
    setFixedSize(frame);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(ColorRole color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const qreal edge = std::min({m_glyph, frame.width(), frame.height()});
    const QRectF glyph(frame.center().x() - edge / 2, frame.center().y() - edge / 2, edge, edge);
    Symbol::paint(painter, glyph, m_symbol, Theme::current().color(m_color));
}

} // namespace tt
