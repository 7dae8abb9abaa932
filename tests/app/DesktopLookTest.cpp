#include "app/DesktopLook.h"

#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

namespace tt {
namespace {

TEST(DesktopLookTest, WidgetsWithoutAFontOfTheirOwnUseTheThemesBodyFont)
{
    applyDesktopLook();
    const QFont body = Theme::current().font(TextStyle::body);
    QLabel label(QStringLiteral("plain"));
    QMessageBox box;
    for (const QWidget *widget : {static_cast<const QWidget *>(&label), static_cast<const QWidget *>(&box)}) {
        EXPECT_EQ(widget->font().families(), body.families());
        EXPECT_EQ(widget->font().pixelSize(), body.pixelSize());
    }
}

// qt6ct, for one, sets the desktop's font on the application after start, which made buttons,
// combo boxes and the menu bar a size apart from every label beside them.
TEST(DesktopLookTest, AFontThePlatformThemeSetsLaterGivesWayToTheBodyFont)
{
    applyDesktopLook();
    const QFont body = Theme::current().font(TextStyle::body);
    QFont desktop(QStringLiteral("Noto Sans"));
    desktop.setPixelSize(16);
    QApplication::setFont(desktop);
    QApplication::processEvents();
    QPushButton button(QStringLiteral("Show in file manager"));
    QMenuBar bar;
    for (const QWidget *widget : {static_cast<const QWidget *>(&button), static_cast<const QWidget *>(&bar)}) {
        EXPECT_EQ(widget->font().families(), body.families());
        EXPECT_EQ(widget->font().pixelSize(), body.pixelSize());
    }
}

} // namespace
} // namespace tt
