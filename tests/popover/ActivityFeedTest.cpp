#include "PopoverFixture.h"

#include "popover/ActivityFeed.h"
#include "popover/ActivityLine.h"
#include "popover/PopoverButton.h"
#include "widgets/ElidedLabel.h"

namespace tt {
namespace {

using Kind = ActivityEvent::Kind;

class ActivityFeedTest : public test::PopoverTest
{
protected:
    void record(Kind kind, const QString &agent, const QString &file, const std::optional<QString> &detail = {})
    {
        model->activity().record(kind, agent, file, detail);
    }
};

TEST_F(ActivityFeedTest, ShowsTheNewestEventsUpToTheLimitAndKeepsLinesByEvent)
{
    makeModel();
    ActivityFeed feed(*model, 12);
    showView(feed);
    for (int i = 0; i < 15; ++i)
        record(Kind::grant, QStringLiteral("agent-%1").arg(i), QStringLiteral("/w/f%1.txt").arg(i));
    settle();
    ASSERT_EQ(feed.lines().size(), 12);
    EXPECT_EQ(feed.lines().first()->mainText(), "agent-14");
    EXPECT_EQ(feed.lines().last()->mainText(), "agent-3");
    EXPECT_FALSE(feed.showsWaiting());

    ActivityLine *newest = feed.lines().first();
    record(Kind::release, "agent-15", "/w/f15.txt");
    settle();
    ASSERT_EQ(feed.lines().size(), 12);
    EXPECT_EQ(feed.lines().first()->mainText(), "agent-15");
    EXPECT_EQ(feed.lines()[1], newest);
    EXPECT_EQ(feed.lines().last()->mainText(), "agent-4");
}

TEST_F(ActivityFeedTest, EachKindShowsItsLabelAndTexts)
{
    struct Case {
        Kind kind;
        QString agent;
        QString file;
        std::optional<QString> detail;
        QString label;
        QString main;
        QString fileName; // empty: none shown
    };
    const QString longReason = QStringLiteral(
        "Edit loop on report.txt: it went back to an earlier version 3 times, and then again, and again");
    const std::vector<Case> cases = {
        {Kind::grant, "claude", "/w/src/report.txt", {}, "GRANT", "claude", "report.txt"},
        {Kind::queue, "gemini", "/w/src/report.txt", {}, "QUEUE", "gemini", "report.txt"},
        {Kind::expire, "codex", "/w/a.txt", {}, "EXPIRE", "codex", "a.txt"},
        {Kind::snapshot, "claude", "/w/a.txt", {}, "SNAP", "claude", "a.txt"},
        {Kind::trip, "trelvo", "/w/src/report.txt", longReason, "TRIP", longReason, ""},
        {Kind::trip, "trelvo", "/w/src/report.txt", {}, "TRIP", "/w/src/report.txt", ""},
        {Kind::reset, "you", "", {}, "RESET", "you", ""},
    };
    for (const Case &c : cases) {
        makeModel();
        ActivityFeed feed(*model, 12);
        showView(feed);
        record(c.kind, c.agent, c.file, c.detail);
        settle();
        ASSERT_EQ(feed.lines().size(), 1);
        const ActivityLine *line = feed.lines().first();
        EXPECT_EQ(line->kindText(), c.label);
        EXPECT_EQ(line->mainText(), c.main) << c.label.toStdString();
        EXPECT_EQ(line->fileText(), c.fileName) << c.label.toStdString();
        EXPECT_EQ(line->timeText(), clock.now().toLocalTime().toString("HH:mm:ss"));
    }
}

TEST_F(ActivityFeedTest, ALongAgentIdGivesWayToTheFileName)
{
    const QString hookAgentId = QStringLiteral("agent:3f2a9c1b:0d8e7c4a-52b1-4e0f-9a3d-6c1f2b7e9a40");
    for (const auto &[agent, whole] : std::vector<std::pair<QString, bool>>{{hookAgentId, false}, {"codex", true}}) {
        SCOPED_TRACE(agent.toStdString());
        makeModel();
        ActivityLine line(ActivityEvent{QUuid::createUuid(),
                                        clock.now(),
                                        Kind::grant,
                                        agent,
                                        QStringLiteral("/home/me/shop-app/src/services/CartService.swift"),
                                        {}});
        line.setAttribute(Qt::WA_DontShowOnScreen);
        line.resize(394, line.sizeHint().height()); // inside the feed's box in the popover
        line.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QString file, main;
        for (const ElidedLabel *label : line.findChildren<ElidedLabel *>())
            (label->objectName() == u"file" ? file : main) = label->shownText();
        EXPECT_EQ(file, "CartService.swift");
        EXPECT_EQ(main == agent, whole) << main.toStdString();
        EXPECT_TRUE(main.startsWith(u"agent:") || whole) << main.toStdString();
    }
}

// A long file name beside the agent: a short id stays whole, a long one keeps its head, and the
// name is cut after its own head, never down to a bare "…".
TEST_F(ActivityFeedTest, AShortAgentIdStaysWholeBesideALongFileName)
{
    const QString hookAgentId = QStringLiteral("agent:3f2a9c1b:0d8e7c4a-52b1-4e0f-9a3d-6c1f2b7e9a40");
    const QString longFile = QStringLiteral("/w/src/ServiceWorkerRegistrationManagerFactoryImplementation.test.ts");
    for (const auto &[agent, whole] :
         std::vector<std::pair<QString, bool>>{{"codex-cli", true}, {hookAgentId, false}}) {
        SCOPED_TRACE(agent.toStdString());
        makeModel();
        ActivityLine line(ActivityEvent{QUuid::createUuid(), clock.now(), Kind::grant, agent, longFile, {}});
        line.setAttribute(Qt::WA_DontShowOnScreen);
        line.resize(394, line.sizeHint().height()); // inside the feed's box in the popover
        line.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QString file, main;
        for (const ElidedLabel *label : line.findChildren<ElidedLabel *>())
            (label->objectName() == u"file" ? file : main) = label->shownText();
        EXPECT_EQ(main == agent, whole) << main.toStdString();
        EXPECT_TRUE(main.startsWith(u"agent:3f2a") || whole) << main.toStdString();
        EXPECT_TRUE(file.startsWith(u"ServiceWorker") && file.endsWith(u'…')) << file.toStdString();
    }
}

TEST_F(ActivityFeedTest, CopyPutsTheWholeLogOnTheClipboardAndSaysSoForOneAndAHalfSeconds)
{
    makeModel();
    ActivityFeed feed(*model, 2);
    showView(feed);
    EXPECT_FALSE(feed.copyButton()->isEnabled());
    EXPECT_TRUE(feed.showsWaiting());
    for (int i = 0; i < 5; ++i)
        record(Kind::grant, QStringLiteral("agent-%1").arg(i), "/w/a.txt");
    settle();
    EXPECT_TRUE(feed.copyButton()->isEnabled());
    EXPECT_EQ(feed.copyButton()->text(), "Copy log");

    feed.copyButton()->click();
    ASSERT_EQ(clipboard.texts.size(), 1);
    EXPECT_EQ(clipboard.texts[0], model->activity().plainText());
    EXPECT_EQ(clipboard.texts[0].count(u'\n'), 4); // all five events, not only the two shown
    EXPECT_EQ(feed.copyButton()->text(), "Copied");
    clock.advance(1.4);
    EXPECT_TRUE(feed.isCopied());
    clock.advance(0.2);
    EXPECT_FALSE(feed.isCopied());
    EXPECT_EQ(feed.copyButton()->text(), "Copy log");
}

} // namespace
} // namespace tt
