// How the quiet tables draw their cells: what a row's button shows and what a click leaves behind.

#include "WindowFixture.h"

#include "window/RewindPane.h"
#include "window/SnapshotTableModel.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTableView>
#include <QWindow>

namespace tt::test {
namespace {

// Fusion, noting the focus frames and the push buttons it is asked to draw.
class RecordingStyle : public QProxyStyle
{
public:
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_FrameFocusRect)
            ++focusFrames;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_PushButton)
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
                buttons[button->text] = *button;
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable int focusFrames = 0;
    mutable QMap<QString, QStyleOptionButton> buttons;
};

// A click as the window system delivers it, through the window.
void clickAt(QWidget *widget, const QPoint &point)
{
    QWindow *window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), QPointF(point));
    const QPointF global = widget->window()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

class QuietTableTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        makeModel();
        for (const char *name : {"a.txt", "b.txt"}) {
            writeText(path(QStringLiteral("work/") + QLatin1String(name)), "before");
            snapshot(path(QStringLiteral("work/") + QLatin1String(name)), QStringLiteral("claude-code"));
        }
        pane = std::make_unique<win::RewindPane>(*model);
        pane->resize(900, 300);
        pane->table()->setStyle(&style);
        pane->show();
        pane->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return pane->isActiveWindow(); }));
    }

    void TearDown() override
    {
        pane.reset();
        WindowTest::TearDown();
    }

    void paintTable()
    {
        style.focusFrames = 0;
        style.buttons.clear();
        pane->table()->viewport()->grab();
    }

    RecordingStyle style;
    std::unique_ptr<win::RewindPane> pane;
};

TEST_F(QuietTableTest, AClickOnARowsButtonLeavesNoFocusFrame)
{
    QTableView *table = pane->table();
    const QRect cell = table->visualRect(pane->recordsModel()->index(1, SnapshotTableModel::ButtonColumn));
    clickAt(table->viewport(), cell.center());
    auto *box = pane->findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr) << "the click asked for nothing";
    box->reject();
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    ASSERT_TRUE(table->currentIndex().isValid());
    paintTable();
    EXPECT_EQ(style.focusFrames, 0);
}

TEST_F(QuietTableTest, TheRestoredButtonIsDrawnDisabled)
{
    pane->recordsModel()->setRestored(pane->recordsModel()->rowAt(0).id);
    paintTable();
    ASSERT_TRUE(style.buttons.contains(QStringLiteral("Restored")));
    ASSERT_TRUE(style.buttons.contains(QStringLiteral("Rewind")));
    const QStyleOptionButton restored = style.buttons.value(QStringLiteral("Restored"));
    const QStyleOptionButton rewind = style.buttons.value(QStringLiteral("Rewind"));
    EXPECT_FALSE(restored.state & QStyle::State_Enabled);
    EXPECT_EQ(restored.palette.currentColorGroup(), QPalette::Disabled);
    EXPECT_TRUE(rewind.state & QStyle::State_Enabled);
    EXPECT_NE(restored.palette.color(QPalette::ButtonText), rewind.palette.color(QPalette::ButtonText));
}

TEST_F(QuietTableTest, ASelectedRowsAgentBadgeReadsInTheSelectionsTextColour)
{
    QTableView *table = pane->table();
    table->selectRow(0);
    const QImage image = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(pane->recordsModel()->index(0, SnapshotTableModel::AgentColumn));
    const QColor selection = table->palette().color(QPalette::Highlight);
    const QColor text = table->palette().color(QPalette::HighlightedText);
    const QColor tint = Theme::current().color(ColorRole::purple);
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The agent's name, right of the logo: its ink is the selection's text colour, not the tint.
    int nearText = 0;
    int nearTint = 0;
    const qreal ratio = image.devicePixelRatio();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left() + 30; x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(int(x * ratio), int(y * ratio));
            if (distance(pixel, selection) < 120)
                continue; // background
            nearText += distance(pixel, text) < 120 ? 1 : 0;
            nearTint += distance(pixel, tint) < 120 ? 1 : 0;
        }
    }
    EXPECT_GT(nearText, 10);
    EXPECT_EQ(nearTint, 0);
}

} // namespace
} // namespace tt::test
