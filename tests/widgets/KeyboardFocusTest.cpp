// Painted controls draw their focus outline for keyboard focus only: not after a click, and not
// when a window that opens hands its first control the focus.

#include "WidgetFixture.h"

#include "widgets/PortChip.h"
#include "widgets/Switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace tt {
namespace {

using KeyboardFocusTest = test::WidgetTest;

// A click as the window system delivers it: through the window, which gives focus on a click.
void click(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), QPointF(widget->width() / 2.0, widget->height() / 2.0));
    const QPointF global = widget->window()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

TEST_F(KeyboardFocusTest, TheOutlineShowsForTabFocusOnly)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *chip = new PortChip(makeModel(), &window);
    auto *toggle = new Switch(QStringLiteral("Auto keep-awake"), Switch::Size::mini, &window);
    layout->addWidget(chip);
    layout->addWidget(toggle);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow() && chip->hasFocus(); }));
    EXPECT_FALSE(chip->showsFocusRing()) << "the window gave the chip its first focus";

    click(toggle);
    ASSERT_TRUE(toggle->hasFocus());
    EXPECT_FALSE(toggle->showsFocusRing()) << "a click";
    EXPECT_TRUE(toggle->isChecked());

    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::sendEvent(toggle, &backtab);
    ASSERT_TRUE(chip->hasFocus());
    EXPECT_TRUE(chip->showsFocusRing());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &tab);
    ASSERT_TRUE(toggle->hasFocus());
    EXPECT_TRUE(toggle->showsFocusRing());
    EXPECT_FALSE(chip->showsFocusRing());

    // A click on a control that has keyboard focus already.
    click(toggle);
    EXPECT_FALSE(toggle->showsFocusRing());
    QCoreApplication::sendEvent(toggle, &backtab);
    ASSERT_TRUE(chip->showsFocusRing());
    click(chip);
    EXPECT_FALSE(chip->showsFocusRing());
}

} // namespace
} // namespace tt
