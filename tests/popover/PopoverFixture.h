#pragma once

#include "common/DesktopFixture.h"

#include <QWidget>

#include <memory>

namespace tt::test {

// Counts the emissions of a signal.
template <typename Sender, typename Signal> std::shared_ptr<int> counter(Sender *sender, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, [count] { ++*count; });
    return count;
}

// The popover's tests: a desktop controller on the popover's own port (never started here).
class PopoverTest : public DesktopViewTest
{
protected:
    void SetUp() override
    {
        DesktopViewTest::SetUp();
        options.port = 50412;
    }

    // Shows `view`, never on the screen: a hidden view leaves model changes until it is shown.
    static void showView(QWidget &view)
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
    // Runs what the event loop has queued: a shown view's one refresh after a burst of changes.
    static void settle() { QCoreApplication::sendPostedEvents(); }
};

} // namespace tt::test
