#pragma once

#include <QString>

namespace tt::win {

// Texts the panes put in their cells and lines.

// One line for a cell: line breaks and other control characters become visible marks, so a
// hostile file name can never make a row taller than the others.
QString oneLine(const QString &text);
// A tooltip that shows `text` whole but wraps it, so a path of thousands of characters stays
// on the screen. Empty for an empty text.
QString fullTextToolTip(const QString &text);

} // namespace tt::win
