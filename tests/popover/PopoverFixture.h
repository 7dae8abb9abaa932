#pragma once

#include "common/DesktopFixture.h"

namespace tt::test {

// The popover's tests: a desktop controller on the popover's own port (never started here).
class PopoverTest : public DesktopViewTest
{
protected:
    void SetUp() override
    {
        DesktopViewTest::SetUp();
        options.port = 50412;
    }
};

} // namespace tt::test
