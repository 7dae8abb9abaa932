#include "widgets/PortChip.h"

#include "WidgetFixture.h"
#include "common/LoopbackHttp.h"
#include "widgets/ServerDot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTcpServer>

namespace tt {
namespace {

using PortChipTest = test::WidgetTest;

ServerDot *dotOf(PortChip &chip)
{
    return chip.findChild<ServerDot *>();
}

TEST_F(PortChipTest, StartingShowsTheConfiguredPortAndAGreyDot)
{
    options.port = 50123;
    PortChip chip(makeModel());
    EXPECT_EQ(chip.shownPort(), 50123);
    EXPECT_EQ(chip.labelText(), QStringLiteral("127.0.0.1:50123"));
    EXPECT_EQ(dotOf(chip)->state().kind, ServerState::Kind::starting);
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Copy: curl -s http://127.0.0.1:50123/status"));
}

TEST_F(PortChipTest, ListeningShowsTheListeningPortAndFollowsTheState)
{
    options.port = test::freeLoopbackPort();
    AppModel &app = makeModel();
    PortChip chip(app);
    app.start();
    ASSERT_TRUE(test::waitUntil([&] { return app.serverState().kind == ServerState::Kind::listening; }));
    EXPECT_EQ(chip.shownPort(), app.serverState().port);
    EXPECT_EQ(chip.labelText(), QStringLiteral("127.0.0.1:") + QString::number(app.serverState().port));
    EXPECT_EQ(dotOf(chip)->state().kind, ServerState::Kind::listening);
}

TEST_F(PortChipTest, AFailedServerShowsARedDotAndCopiesTheConfiguredPort)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, test::freeLoopbackPort()));
    options.port = occupant.serverPort();
    AppModel &app = makeModel();
    PortChip chip(app);
    app.start();
    ASSERT_TRUE(test::waitUntil([&] { return app.serverState().kind == ServerState::Kind::failed; }));
    EXPECT_EQ(dotOf(chip)->state().kind, ServerState::Kind::failed);
    const QString port = QString::number(occupant.serverPort());
    EXPECT_EQ(chip.labelText(), QStringLiteral("127.0.0.1:") + port);
    chip.copy();
    EXPECT_EQ(clipboard.texts,
              QStringList{QStringLiteral("curl -s http://127.0.0.1:") + port + QStringLiteral("/status")});
}

TEST_F(PortChipTest, CopiedLastsOneAndAHalfSecondsOnTheControllersClock)
{
    options.port = 50124;
    PortChip chip(makeModel());
    chip.copy();
    EXPECT_TRUE(chip.isCopied());
    EXPECT_EQ(chip.labelText(), QStringLiteral("curl copied"));
    clock.advance(1.49);
    EXPECT_TRUE(chip.isCopied());
    clock.advance(0.01);
    EXPECT_FALSE(chip.isCopied());
    EXPECT_EQ(chip.labelText(), QStringLiteral("127.0.0.1:50124"));
}

TEST_F(PortChipTest, ASecondCopyShowsCopiedForAFullWaitAgain)
{
    PortChip chip(makeModel());
    chip.copy();
    clock.advance(1.0);
    chip.copy();
    EXPECT_EQ(clipboard.texts.size(), 2);
    clock.advance(1.4);
    EXPECT_TRUE(chip.isCopied());
    clock.advance(0.1);
    EXPECT_FALSE(chip.isCopied());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PortChipTest, AClickOrSpaceCopiesAndAPendingWaitOutlivesTheChip)
{
    AppModel &app = makeModel();
    auto chip = std::make_unique<PortChip>(app);
    chip->resize(chip->sizeHint());
    const QPointF inside(chip->width() / 2.0, chip->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip.get(), &press);
    QCoreApplication::sendEvent(chip.get(), &release);
    EXPECT_TRUE(chip->isCopied());
    EXPECT_EQ(clipboard.texts.size(), 1);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(chip.get(), &space);
    EXPECT_EQ(clipboard.texts.size(), 2);
    chip.reset();
    clock.advance(2); // the reset of a chip that is gone does nothing
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
} // namespace tt
