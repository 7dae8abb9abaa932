#include "WindowFixture.h"
#include "common/RecordingRelauncher.h"

#include "widgets/Switch.h"
#include "window/SettingsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>

namespace tt::test {
namespace {

class SettingsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Relauncher::setCurrent(&relauncher);
    }
    void TearDown() override
    {
        Relauncher::setCurrent(nullptr);
        WindowTest::TearDown();
    }
    RecordingRelauncher relauncher;
};

TEST_F(SettingsTest, AddressFollowsTheServerState)
{
    const struct {
        ServerState state;
        const char *text;
    } cases[] = {
        {ServerState::starting(), "offline"},
        {ServerState::listening(49153), "127.0.0.1:49153"},
        {ServerState::failed(QStringLiteral("Address already in use")), "offline"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsWindow::addressFor(c.state), QString::fromUtf8(c.text));

    makeModel();
    SettingsWindow window(*model);
    EXPECT_EQ(window.addressText(), QStringLiteral("offline"));
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
    EXPECT_EQ(window.addressText(), QStringLiteral("127.0.0.1:") + QString::number(options.port));
    model->shutdown();
}

TEST_F(SettingsTest, AFailedServerReadsOffline)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, options.port));
    makeModel();
    SettingsWindow window(*model);
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::failed; }));
    EXPECT_EQ(window.addressText(), QStringLiteral("offline"));
    model->shutdown();
}

TEST_F(SettingsTest, FixedRowsLinksAndSourceWithoutAnAddress)
{
    options.lockTTL = 90.7;
    makeModel();
    SettingsWindow window(*model);
    EXPECT_EQ(window.width(), 520);
    EXPECT_EQ(window.minimumWidth(), 520);
    EXPECT_EQ(window.lockLifetimeText(), QStringLiteral("90 seconds"));
    EXPECT_EQ(SettingsWindow::versionText(), QStringLiteral("1.1.1"));
    // Without a configured address: a dash and no link, never a made-up address.
    if (SettingsWindow::sourceAddress().isEmpty()) {
        EXPECT_EQ(window.sourceText(), QStringLiteral("—"));
        EXPECT_FALSE(window.sourceIsLink());
    } else {
        EXPECT_TRUE(window.sourceIsLink());
        EXPECT_FALSE(window.sourceText().contains(QStringLiteral(">http")));
    }

    window.hookLink()->click();
    window.mcpLink()->click();
    EXPECT_EQ(fileManager.revealed, (QStringList{model->scripts().hook, model->scripts().mcp}));
    window.snapshotsButton()->click();
    window.backupsButton()->click();
    EXPECT_EQ(fileManager.opened, (QStringList{model->snapshots().directory(), path("data/Backups")}));
}

TEST_F(SettingsTest, WrappedTextsGetTheHeightTheyNeedAtTheFormsWidth)
{
    makeModel();
    SettingsWindow window(*model);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    settle();
    int wrapped = 0;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->wordWrap() || label->isHidden())
            continue;
        ++wrapped;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "clipped: " << label->text().toStdString();
    }
    EXPECT_GE(wrapped, 2); // the loop breaker's limits among them
}

// A row's name wraps only where the row has no room for it: the keep-awake switch needs little.
TEST_F(SettingsTest, TheKeepAwakeNameTakesOneLineWhereTheRowHasRoom)
{
    makeModel();
    SettingsWindow window(*model);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    settle();
    const QString text = QStringLiteral("Keep the computer awake while AI agents are running");
    const QLabel *name = nullptr;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->text() == text)
            name = label;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->wordWrap());
    EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(text));
    EXPECT_LT(name->height(), 2 * name->fontMetrics().lineSpacing());
}

TEST_F(SettingsTest, EscapeAndCtrlWClose)
{
    makeModel();
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        SettingsWindow window(*model);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        settle();
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(&window, &press);
        settle();
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(SettingsTest, KeepAwakeSwitchWritesThePreference)
{
    makeModel();
    SettingsWindow window(*model);
    EXPECT_EQ(window.keepAwakeSwitch()->isChecked(), model->autoKeepAwake());
    const bool before = model->autoKeepAwake();
    window.keepAwakeSwitch()->click();
    EXPECT_EQ(model->autoKeepAwake(), !before);
    model->setAutoKeepAwake(before);
    EXPECT_EQ(window.keepAwakeSwitch()->isChecked(), before);
}

TEST_F(SettingsTest, PickingALanguageStoresItAndRelaunchesOurselves)
{
    makeModel();
    SettingsWindow window(*model);
    QComboBox *picker = window.languagePicker();
    ASSERT_EQ(picker->count(), 5);
    EXPECT_EQ(picker->currentIndex(), 0); // "Same as system"

    // Choosing the language already in use changes nothing.
    emit picker->activated(0);
    EXPECT_TRUE(relauncher.started.isEmpty());

    const int japanese = picker->findData(AppLanguage(AppLanguage::ja).rawValue());
    ASSERT_GE(japanese, 0);
    picker->setCurrentIndex(japanese);
    emit picker->activated(japanese);
    EXPECT_EQ(AppLanguage::current(), AppLanguage(AppLanguage::ja));
    ASSERT_EQ(relauncher.started.size(), 1);
    const RelaunchCommand &command = relauncher.started.first();
    EXPECT_EQ(command.program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(command.arguments.mid(command.arguments.size() - 2),
              (QStringList{QStringLiteral("--wait-for-pid"), QString::number(QCoreApplication::applicationPid())}));
    EXPECT_EQ(relauncher.quits, 1);
}

} // namespace
} // namespace tt::test
