// Pictures of the popover drawn offscreen: their size, the demo chrome above them, and a look
// that does not follow the desktop.

#include "RenderTestSupport.h"

#include "core/Paths.h"
#include "popover/MenuContentView.h"
#include "render/DemoChrome.h"
#include "render/DemoProject.h"
#include "render/OffscreenRender.h"
#include "render/Script.h"
#include "server/AppModel.h"
#include "widgets/Theme.h"
#include "widgets/TrelvoActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace tt {
namespace {

using namespace UIRender;

class OffscreenRenderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { applyRenderLook(); }
    void SetUp() override
    {
        savedAliases = displayPathAliases();
        ASSERT_TRUE(makeDemoProject(harness.model(), harness.root).has_value());
    }
    void TearDown() override { displayPathAliases() = savedAliases; }

    // The popover's own height at the popover width.
    int popoverHeight(PopoverTab tab)
    {
        TrelvoActions actions(harness.model());
        MenuContentView view(harness.model(), actions, tab);
        return view.heightForWidth(popoverWidth);
    }

    test::StartedHarness harness;
    QList<QPair<QString, QString>> savedAliases;
};

TEST_F(OffscreenRenderTest, TabsComeOutAtOneAndAHalfPixelsPerPixelOfTheirOwnHeight)
{
    for (PopoverTab tab : {PopoverTab::monitor, PopoverTab::rewind, PopoverTab::setup}) {
        SCOPED_TRACE(int(tab));
        const std::optional<QImage> picture = render(harness.model(), tab);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width(), 660);
        EXPECT_EQ(picture->height(), int(popoverHeight(tab) * renderScale));
        EXPECT_EQ(picture->devicePixelRatio(), 1.0); // written and encoded at its pixel size
    }
}

TEST_F(OffscreenRenderTest, ACaptionPutsTheChromeAboveAndALongOneGrowsOnlyItsBar)
{
    const QString shortCaption = QStringLiteral("Reset, and keep shipping. 100% local.");
    const QString longCaption = shortCaption.repeated(6);
    const std::optional<QImage> plain = render(harness.model(), PopoverTab::monitor);
    const std::optional<QImage> withShort = render(harness.model(), PopoverTab::monitor, shortCaption);
    const std::optional<QImage> withLong = render(harness.model(), PopoverTab::monitor, longCaption);
    ASSERT_TRUE(plain && withShort && withLong);
    EXPECT_EQ(withShort->width(), 660);
    EXPECT_EQ(withLong->width(), 660);
    // The chrome: the 26 high strip and a caption bar of one line, or of several.
    const double shortChrome = (withShort->height() - plain->height()) / renderScale;
    const double longChrome = (withLong->height() - plain->height()) / renderScale;
    EXPECT_GE(shortChrome, MenuBarStrip::stripHeight + 30);
    EXPECT_GT(longChrome, shortChrome + 40);

    for (const QString &caption : {shortCaption, longCaption}) {
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        auto *chrome = new DemoChrome(harness.model(), caption, &host);
        host.resize(popoverWidth, 600);
        host.show();
        chrome->resize(DemoChrome::chromeWidth, chrome->heightForWidth(DemoChrome::chromeWidth)); // as rendered
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto *strip = chrome->findChild<MenuBarStrip *>();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(chrome->width(), DemoChrome::chromeWidth);
        EXPECT_EQ(strip->height(), MenuBarStrip::stripHeight);
        const auto *bar = chrome->findChild<QLabel *>(QStringLiteral("caption"));
        EXPECT_EQ(bar->text(), caption);
        // A one-line caption's bar is one line and its padding (10 above and below) high.
        if (caption == shortCaption) {
            EXPECT_LE(bar->height(), bar->fontMetrics().lineSpacing() + 20 + 2) << bar->height();
            EXPECT_LE(shortChrome, MenuBarStrip::stripHeight + bar->height() + 1);
        }
        // The strip's status label counts the four demo agents.
        EXPECT_EQ(strip->accessibleName(), QStringLiteral("TaviTrelvo, 4 agents"));
    }
}

TEST_F(OffscreenRenderTest, ATabThatFitsIsDrawnWithoutAScrollBar)
{
    // Seven snapshots: the Rewind tab grows past the height it first takes, and the popover
    // widens its scroll area only once it sees that, on a later turn of the event loop.
    const auto project = makeDemoProject(harness.model(), harness.root);
    ASSERT_TRUE(project.has_value());
    ASSERT_TRUE(test::runToEnd(Script::flipFlop(harness.model(), *project, 0), harness.clock));
    ASSERT_GE(harness.model().snapshots().records().size(), 5);

    RenderScene scene(harness.model(), PopoverTab::rewind);
    const auto *scroll = scene.root().findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_LT(scroll->widget()->height(), 750); // it does fit
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
}

TEST_F(OffscreenRenderTest, PicturesStayLightWhateverTheDesktopUses)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    Theme::current().followPalette(dark);
    ASSERT_TRUE(Theme::current().isDark());

    applyRenderLook();
    EXPECT_FALSE(Theme::current().isDark());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

} // namespace
} // namespace tt
