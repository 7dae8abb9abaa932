#include "app/DesktopLook.h"

#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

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

} // namespace
} // namespace tt
