#pragma once

#include "widgets/Theme.h"

#include <QWidget>

namespace tt {

// One symbol in one colour role, centred in a fixed frame; the glyph is `glyphSize` px.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &symbol, ColorRole color, QSize frame, qreal glyphSize, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    void setColor(ColorRole color);
    QString symbol() const { return m_symbol; }
    ColorRole color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    ColorRole m_color;
    qreal m_glyph;
};

} // namespace tt
