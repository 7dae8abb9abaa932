#include "app/DesktopLook.h"

#include "widgets/Theme.h"

#include <QApplication>

namespace tt {

void applyDesktopLook()
{
    Theme::registerFonts();
    Theme::current().followApplicationPalette();
    QApplication::setFont(Theme::current().font(TextStyle::body));
}

} // namespace tt
