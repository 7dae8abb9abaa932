#pragma once

#include "common/DesktopFixture.h"

namespace tt::test {

// The shared widgets' tests: a desktop controller with the desktop's own theme; tests build the
// actions they need themselves.
class WidgetTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        options.port = 50999;
    }
};

} // namespace tt::test
