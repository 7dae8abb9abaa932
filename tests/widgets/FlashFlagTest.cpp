#include "widgets/FlashFlag.h"

#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace tt {
namespace {

TEST(FlashFlagTest, ARaiseWhileUpLastsAFullWaitFromItselfWithoutFlickering)
{
    test::ManualClock clock;
    FlashFlag flag(clock, 1.5);
    QList<bool> changes;
    QObject::connect(&flag, &FlashFlag::changed, [&](bool raised) { changes << raised; });

    flag.raise();
    clock.advance(1.0);
    flag.raise();
    clock.advance(1.4);
    EXPECT_TRUE(flag.isRaised());
    clock.advance(0.1);
    EXPECT_FALSE(flag.isRaised());
    EXPECT_EQ(changes, QList<bool>({true, false}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FlashFlagTest, ClearingOrDestroyingEndsTheWait)
{
    test::ManualClock clock;
    FlashFlag flag(clock, 3.0);
    flag.raise();
    flag.clear();
    EXPECT_FALSE(flag.isRaised());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Raised again after a clear, it gets its own full wait.
    clock.advance(1.0);
    flag.raise();
    clock.advance(2.9);
    EXPECT_TRUE(flag.isRaised());

    auto gone = std::make_unique<FlashFlag>(clock, 2.0);
    gone->raise();
    gone.reset();
    clock.advance(0.2);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_FALSE(flag.isRaised());
}

} // namespace
} // namespace tt
