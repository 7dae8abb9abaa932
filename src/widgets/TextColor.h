#pragma once

#include "widgets/Theme.h"

class QWidget;

namespace tt {

// Colours a widget's text with a theme role: its palette's window text (what labels draw with)
// and text (what rich text and editors draw with).
void setTextColor(QWidget *widget, ColorRole role, qreal opacity = 1.0);

} // namespace tt
