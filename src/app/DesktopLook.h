#pragma once

namespace tt {

// Puts the application in the desktop's own look: the bundled fonts, the theme following the
// desktop's palette as it changes, and the theme's body font as the application's default, so
// widgets that set no font of their own (plain labels, message boxes, menus) never fall back to
// the desktop's font. Call once, after the QApplication exists and the translation is installed.
void applyDesktopLook();

} // namespace tt
