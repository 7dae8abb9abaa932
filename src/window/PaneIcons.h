#pragma once

#include "widgets/Theme.h"

#include <QIcon>
#include <QPixmap>

#include <optional>

class QAction;
class QLabel;

namespace tt::win {

// Cached pixmaps of the symbols and agent logos the tables and lists draw in their cells.
// Main thread only; the cache keeps one entry per name, colour and size.
QPixmap symbolPixmap(const QString &name, ColorRole color, int pixelSize);
QIcon symbolIcon(const QString &name, ColorRole color, int pixelSize);
// The logo of `key` at `pixelSize`, or `fallback` as a symbol at 80 % in the secondary colour.
QPixmap logoPixmap(const std::optional<QString> &key, const QString &fallback, int pixelSize);

// A label's or an action's picture, drawn again in the theme's colours after every change of the
// theme. A second call replaces the first one's picture.
void setSymbolPixmap(QLabel *label, const QString &name, ColorRole color, int pixelSize);
void setLogoPixmap(QLabel *label, const std::optional<QString> &key, const QString &fallback, int pixelSize);
void setSymbolIcon(QAction *action, const QString &name, ColorRole color, int pixelSize);

} // namespace tt::win
