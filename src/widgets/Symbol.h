#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tt {

// The system symbols the interface names ("shield.lefthalf.filled", "lock.fill", …), drawn from
// the icon font compiled into the resources, or as a letter in a circle or square where the font
// has no such glyph. One table holds every name; an unknown name draws nothing.
namespace Symbol {
bool has(const QString &name);
// Every name of the table, for tests.
QStringList names();
// The icon font's code point for the name; none for an unknown name and for the letters drawn
// in a circle or square.
std::optional<char16_t> codePoint(const QString &name);
// The family name of the icon font in the resources.
QString fontFamily();
// Paints the symbol centred in `rect`, as large as fits, in one colour.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
// The outline of a font symbol where paint() draws it (filled with the winding rule); empty for
// an unknown name and for the letters in a circle or square.
QPainterPath outline(const QRectF &rect, const QString &name);
// A square pixmap of `pixelSize` logical pixels at `devicePixelRatio`.
QPixmap pixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon icon(const QString &name, const QColor &color, int pixelSize = 16);
} // namespace Symbol

} // namespace tt
