#include "PopoverFixture.h"

#include "core/Paths.h"
#include "popover/PopoverButton.h"
#include "popover/RewindTab.h"
#include "popover/SnapshotRow.h"
#include "widgets/EmptyRow.h"
#include "widgets/SectionHeader.h"

namespace tt {
namespace {

using State = SnapshotRow::RewindState;

class RewindTabTest : public test::PopoverTest
{
protected:
    // Captures `file` as `agent` would have it captured, and waits for the record.
    SnapshotRecord capture(const QString &file, const QString &agent)
    {
        std::optional<SnapshotRecord> record;
        auto future = model->snapshots().capture(file, agent);
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        settle();
        if (future.resultCount() > 0)
            record = future.result();
        EXPECT_TRUE(record.has_value());
        return record.value_or(SnapshotRecord{});
    }
};

TEST_F(RewindTabTest, EmptyStoreShowsTheHeaderTheEmptyLineAndTheFolderButton)
{
    makeModel();
    RewindTab tab(*model);
    EXPECT_EQ(tab.header()->titleText(), "RECENT SNAPSHOTS");
    EXPECT_EQ(tab.header()->trailingText(), "last 10");
    EXPECT_TRUE(tab.rows().isEmpty());
    EXPECT_FALSE(tab.emptyRow()->isHidden());
    EXPECT_TRUE(tab.emptyRow()->text().contains("reflink clone")) << tab.emptyRow()->text().toStdString();
    EXPECT_TRUE(tab.errorLabel()->isHidden());
    tab.openFolderButton()->click();
    EXPECT_EQ(fileManager.opened, QStringList{model->snapshots().directory()});
}

TEST_F(RewindTabTest, ShowsTheTenNewestSnapshotsNewestFirst)
{
    makeModel();
    RewindTab tab(*model);
    showView(tab);
    for (int i = 0; i < 11; ++i) {
        const QString file = path(QStringLiteral("work/f%1.txt").arg(i));
        writeText(file, "content");
        capture(file, QStringLiteral("agent-%1").arg(i));
    }
    ASSERT_EQ(tab.rows().size(), 10);
    EXPECT_EQ(tab.rows().first()->fileText(), "f10.txt");
    EXPECT_EQ(tab.rows().last()->fileText(), "f1.txt");
    EXPECT_TRUE(tab.emptyRow()->isHidden());
}

TEST_F(RewindTabTest, RewindShowsProgressThenRestoredForTwoSecondsAndTheRowSurvivesTheNewSnapshot)
{
    makeModel();
    RewindTab tab(*model);
    showView(tab);
    const QString file = path("work/notes.txt");
    writeText(file, "first");
    const SnapshotRecord record = capture(file, "claude");
    writeText(file, "second");
    ASSERT_EQ(tab.rows().size(), 1);
    SnapshotRow *row = tab.rows().first();
    EXPECT_EQ(row->rewindButton()->text(), "Rewind");

    row->rewindButton()->click();
    EXPECT_EQ(row->state(), State::working);
    EXPECT_TRUE(row->rewindButton()->isBusy());
    EXPECT_FALSE(row->rewindButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return row->state() != State::working; }));
    EXPECT_EQ(row->state(), State::done);
    EXPECT_EQ(row->rewindButton()->text(), "Restored");
    EXPECT_EQ(row->rewindButton()->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(readText(file), "first");

    // The live file was snapshotted first: a new row on top, and this row kept its state.
    ASSERT_TRUE(test::waitUntil([&] { return tab.rows().size() == 2; }));
    EXPECT_EQ(tab.rows()[1], row);
    EXPECT_EQ(tab.rows()[0]->record().agent, "before-rewind");
    EXPECT_EQ(row->state(), State::done);

    clock.advance(1.9);
    EXPECT_EQ(row->state(), State::done);
    clock.advance(0.2);
    EXPECT_EQ(row->state(), State::idle);
    EXPECT_EQ(row->rewindButton()->text(), "Rewind");
    EXPECT_TRUE(row->rewindButton()->isEnabled());
    EXPECT_EQ(row->record(), record);
}

TEST_F(RewindTabTest, RewindOfAVanishedCopyFailsOnItsRowAndLosesNothing)
{
    makeModel();
    RewindTab tab(*model);
    showView(tab);
    const QString file = path("work/notes.txt");
    writeText(file, "first");
    const SnapshotRecord record = capture(file, "claude");
    writeText(file, "current");
    ASSERT_TRUE(QFile::remove(record.snapshotPath));
    SnapshotRow *row = tab.rows().value(0);
    ASSERT_NE(row, nullptr);

    row->rewind();
    ASSERT_TRUE(test::waitUntil([&] { return row->state() != State::working; }));
    EXPECT_EQ(row->state(), State::failed);
    EXPECT_EQ(row->rewindButton()->text(), "Failed");
    EXPECT_EQ(readText(file), "current");
    clock.advance(2.0);
    EXPECT_EQ(row->state(), State::idle);
}

TEST_F(RewindTabTest, RowShowsKindFolderAndAge)
{
    makeModel();
    RewindTab tab(*model);
    showView(tab);
    const QString file = path("work/deep/er/notes.txt");
    writeText(file, "x");
    const SnapshotRecord record = capture(file, "claude");
    SnapshotRow *row = tab.rows().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kindSymbol(), record.isClone ? "square.on.square.dashed" : "doc.on.doc");
    EXPECT_EQ(row->folderText(), displayPath(path("work/deep/er")));
    EXPECT_FALSE(row->dateText().isEmpty());
    EXPECT_TRUE(row->rewindButton()->toolTip().startsWith("Restore this version to "));
}

} // namespace
} // namespace tt
