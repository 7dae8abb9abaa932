#include "widgets/KeyboardFocus.h"

#include <QWidget>

namespace tt {

void KeyboardFocus::focusIn(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: m_fromKeyboard = true; break;
    case Qt::ActiveWindowFocusReason: break; // the window came back: as it was
    default: m_fromKeyboard = false; break;
    }
}

bool KeyboardFocus::shows(const QWidget &widget) const
{
    return m_fromKeyboard && widget.hasFocus();
}

} // namespace tt
