#include "PopoverFixture.h"

#include "common/LoopbackHttp.h"
#include "core/Paths.h"

#include "popover/IntegrationRow.h"
#include "popover/PopoverButton.h"
#include "popover/SetupTab.h"
#include "widgets/Pill.h"
#include "widgets/SafetyPrompt.h"
#include "widgets/Switch.h"

#include <QTcpServer>

namespace tt {
namespace {

class SetupTabTest : public test::PopoverTest
{
protected:
    static IntegrationRow *rowOf(const SetupTab &tab, IntegrationTarget target)
    {
        for (IntegrationRow *row : tab.rows()) {
            if (row->target() == target)
                return row;
        }
        return nullptr;
    }

    QString claudeSettings() const
    {
        return IntegrationTarget(IntegrationTarget::claudeCode).configCandidates().first();
    }
};

TEST_F(SetupTabTest, OneRowPerTargetAndAnUndetectedOneIsGreyAndLocked)
{
    makeModel();
    SetupTab tab(*model);
    ASSERT_EQ(tab.rows().size(), IntegrationTarget::allCases().size());
    for (int i = 0; i < tab.rows().size(); ++i)
        EXPECT_EQ(tab.rows()[i]->target(), IntegrationTarget::allCases()[i]);
    IntegrationRow *claude = rowOf(tab, IntegrationTarget::claudeCode);
    EXPECT_TRUE(claude->showsNotDetected());
    EXPECT_TRUE(claude->isFaded());
    EXPECT_FALSE(claude->toggle()->isEnabled());
    EXPECT_FALSE(claude->toggle()->isChecked());
    EXPECT_EQ(claude->modePill()->text(), "enforced");
    EXPECT_EQ(rowOf(tab, IntegrationTarget::cursor)->modePill()->text(), "advisory");
}

TEST_F(SetupTabTest, SwitchOfAnUnparsableConfigurationStaysOffShowsTheErrorAndLeavesTheFile)
{
    const QByteArray commented = "{\n  // my own notes\n  \"theme\": \"dark\"\n}\n";
    writeText(claudeSettings(), commented);
    makeModel();
    SetupTab tab(*model);
    IntegrationRow *claude = rowOf(tab, IntegrationTarget::claudeCode);
    ASSERT_TRUE(claude->toggle()->isEnabled()); // the file exists: detected
    EXPECT_FALSE(claude->showsNotDetected());

    claude->toggle()->click();
    EXPECT_FALSE(claude->toggle()->isChecked());
    EXPECT_FALSE(claude->status().enabled);
    EXPECT_FALSE(claude->errorText().isEmpty());
    EXPECT_EQ(claude->errorText(), claude->status().error.value_or(QString()));
    EXPECT_EQ(readText(claudeSettings()), commented);
    EXPECT_TRUE(tab.backupText().isEmpty());
}

TEST_F(SetupTabTest, SwitchingOnAnExistingConfigurationShowsItOnAndTheBackup)
{
    writeText(claudeSettings(), "{\"theme\": \"dark\"}\n");
    makeModel();
    SetupTab tab(*model);
    IntegrationRow *claude = rowOf(tab, IntegrationTarget::claudeCode);
    claude->toggle()->click();
    EXPECT_TRUE(claude->toggle()->isChecked());
    EXPECT_TRUE(claude->status().enabled);
    EXPECT_TRUE(claude->errorText().isEmpty());
    ASSERT_TRUE(model->integrator().lastBackup().has_value());
    EXPECT_EQ(tab.backupText(), "Backup saved: " + displayPath(*model->integrator().lastBackup()));

    claude->toggle()->click();
    EXPECT_FALSE(claude->toggle()->isChecked());
    EXPECT_FALSE(claude->status().enabled);
}

TEST_F(SetupTabTest, ShowingTheTabReadsTheConfigurationFilesAgain)
{
    makeModel();
    SetupTab tab(*model);
    IntegrationRow *claude = rowOf(tab, IntegrationTarget::claudeCode);
    ASSERT_TRUE(claude->showsNotDetected());
    writeText(claudeSettings(), "{}\n");
    tab.show();
    EXPECT_FALSE(claude->showsNotDetected());
    EXPECT_TRUE(claude->toggle()->isEnabled());
}

TEST_F(SetupTabTest, ServerCardWhileStartingShowsTheConfiguredPort)
{
    options.port = 49152;
    makeModel();
    SetupTab tab(*model);
    EXPECT_EQ(tab.addressText(), "127.0.0.1:49152");
    EXPECT_EQ(tab.serverWord(), "starting");
    EXPECT_TRUE(tab.failureText().isEmpty());
    EXPECT_TRUE(tab.portNoteText().isEmpty());
    EXPECT_EQ(tab.hookText(), "Hook: " + displayPath(model->scripts().hook));
}

TEST_F(SetupTabTest, ServerLabelNamesEachState)
{
    EXPECT_EQ(SetupTab::serverLabel(ServerState::listening(49153)), "listening");
    EXPECT_EQ(SetupTab::serverLabel(ServerState::failed("Address already in use")), "offline");
    EXPECT_EQ(SetupTab::serverLabel(ServerState::starting()), "starting");
}

TEST_F(SetupTabTest, ListeningPastABusy49152ExplainsWhy)
{
    QTcpServer holder; // 49152 busy, whoever holds it
    (void)holder.listen(QHostAddress::LocalHost, 49152);
    options.port = 49152;
    options.portIsExplicit = false;
    makeModel();
    SetupTab tab(*model);
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
    const QString port = QString::number(model->serverState().port);
    EXPECT_NE(port, "49152");
    EXPECT_EQ(tab.addressText(), "127.0.0.1:" + port);
    EXPECT_EQ(tab.serverWord(), "listening");
    EXPECT_EQ(tab.portNoteText(), "49152 is taken by another process (often a short-lived outgoing connection), so " +
                                      port + " is used. Hooks and the MCP server find it automatically.");
    model->shutdown();
}

TEST_F(SetupTabTest, APortTheUserChoseNeedsNoExplanation)
{
    options.port = test::freeLoopbackPort();
    ASSERT_NE(options.port, 49152);
    makeModel();
    SetupTab tab(*model);
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
    EXPECT_EQ(tab.addressText(), QStringLiteral("127.0.0.1:%1").arg(options.port));
    EXPECT_TRUE(tab.portNoteText().isEmpty()) << tab.portNoteText().toStdString();
    model->shutdown();
}

TEST_F(SetupTabTest, CopyPutsTheSafetyPromptOnTheClipboardForTwoSecondsFromTheLatestPress)
{
    makeModel();
    SetupTab tab(*model);
    EXPECT_EQ(tab.copyButton()->text(), "Copy Global Safety Prompt");
    EXPECT_EQ(tab.copyButton()->symbol(), QStringLiteral("doc.on.clipboard"));
    tab.copyButton()->click();
    EXPECT_EQ(clipboard.texts, QStringList{safetyPromptText()});
    EXPECT_EQ(tab.copyButton()->text(), "Copied!");
    EXPECT_EQ(tab.copyButton()->symbol(), QStringLiteral("checkmark"));
    clock.advance(1.0);
    tab.copyButton()->click(); // two seconds again from here
    EXPECT_EQ(clipboard.texts.size(), 2);
    clock.advance(1.9);
    EXPECT_TRUE(tab.isCopied());
    clock.advance(0.2);
    EXPECT_FALSE(tab.isCopied());
    EXPECT_EQ(tab.copyButton()->text(), "Copy Global Safety Prompt");
}

} // namespace
} // namespace tt
