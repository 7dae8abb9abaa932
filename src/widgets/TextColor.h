#pragma once

#include "widgets/Theme.h"

class QWidget;

namespace tt {

// Colours a widget's text with a theme role, now and after every change of the theme: its
// palette's window text (what labels draw with) and text (what rich text and editors draw with).
// A second call replaces the first one's role.
void setTextColor(QWidget *widget, ColorRole role, qreal opacity = 1.0);

} // namespace tt
