#pragma once

#include <Qt>

class QWidget;

namespace tt {

// Whether a widget's focus came from the keyboard (Tab, Backtab, a shortcut). Painted controls
// draw their focus outline only then: never after a mouse click (also on a control that had
// keyboard focus), nor when a window that opens gives its first control the focus. Focus that
// comes back with the window keeps its origin.
class KeyboardFocus
{
public:
    // Call from the widget's focusInEvent.
    void focusIn(Qt::FocusReason reason);
    // Call from the widget's mousePressEvent.
    void mousePressed() { m_fromKeyboard = false; }
    // True while `widget` has focus that came from the keyboard.
    bool shows(const QWidget &widget) const;

private:
    bool m_fromKeyboard = false;
};

} // namespace tt
