// Where the popover opens relative to the tray icon, on screens of any position and size.

#include "app/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
QT_END_NAMESPACE

namespace tt {
namespace {

TEST(PopoverPlacementTest, OpensAwayFromTheIconsEdgeAndStaysOnScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QRect secondScreen(1280, 0, 1920, 1080);
    struct Case {
        const char *name;
        QRect anchor;
        QSize wanted;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"icon in the top panel, centred under it", QRect(600, 0, 24, 24), QSize(442, 500), screen,
         QRect(390, 28, 442, 500)},
        {"icon at the top right corner: pushed left", QRect(1250, 2, 24, 24), QSize(442, 500), screen,
         QRect(838, 30, 442, 500)},
        {"icon in the bottom panel: opens upwards", QRect(1250, 776, 24, 24), QSize(442, 500), screen,
         QRect(838, 272, 442, 500)},
        {"taller than the screen: clamped to it", QRect(600, 0, 24, 24), QSize(442, 2000), screen,
         QRect(390, 0, 442, 800)},
        {"cursor at the left edge", QRect(3, 5, 1, 1), QSize(442, 300), screen, QRect(0, 10, 442, 300)},
        {"second screen to the right", QRect(3100, 0, 22, 22), QSize(442, 400), secondScreen,
         QRect(2758, 26, 442, 400)},
        {"icon on a bottom panel outside the work area", QRect(100, 1050, 22, 22), QSize(442, 400),
         QRect(0, 30, 1920, 1010), QRect(0, 640, 442, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = popoverGeometry(c.anchor, c.wanted, c.available);
        EXPECT_EQ(frame, c.expected);
        EXPECT_TRUE(c.available.contains(frame)) << "off screen";
    }
}

} // namespace
} // namespace tt
