#include "widgets/PhaseStyle.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

const TrelvoPhase kPhases[] = {TrelvoPhase::idle, TrelvoPhase::armed, TrelvoPhase::queuing, TrelvoPhase::tripped};

TEST(PhaseStyleTest, SymbolAndColourByPhase)
{
    struct Case {
        TrelvoPhase phase;
        const char *symbol;
        ColorRole colour;
    };
    const Case cases[] = {
        {TrelvoPhase::idle, "shield.lefthalf.filled", ColorRole::green},
        {TrelvoPhase::armed, "shield.lefthalf.filled", ColorRole::green},
        {TrelvoPhase::queuing, "shield.lefthalf.filled", ColorRole::orange},
        {TrelvoPhase::tripped, "exclamationmark.shield.fill", ColorRole::red},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(phaseSymbol(c.phase), QString::fromLatin1(c.symbol));
        EXPECT_EQ(phaseColor(c.phase), c.colour);
    }
}

TEST(PhaseStyleTest, TrayIconsHaveEverySquareSize)
{
    const QList<QSize> expected{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    for (const TrelvoPhase phase : kPhases) {
        for (const int agents : {0, 1, 12, 250}) {
            const QIcon icon = trayIcon(phase, agents);
            EXPECT_EQ(icon.availableSizes(), expected) << int(phase) << " with " << agents;
            EXPECT_EQ(icon.pixmap(QSize(22, 22)).size(), QSize(22, 22));
        }
    }
}

TEST(PhaseStyleTest, PhaseIconImageHasThePixelSizeTimesTheRatio)
{
    for (const TrelvoPhase phase : kPhases) {
        const QImage image = phaseIconImage(phase, 18, 2.0);
        EXPECT_EQ(image.size(), QSize(36, 36));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

} // namespace
} // namespace tt
