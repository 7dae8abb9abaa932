#include "widgets/Components.h"
#include "widgets/ElidedLabel.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Switch.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPalette>

#include <functional>
#include <vector>

namespace tt {
namespace {

TEST(SectionHeaderTest, UpperCasesTheTitleButNotTheTrailingText)
{
    SectionHeader header(QStringLiteral("Recent snapshots"), QStringLiteral("3 of 12 · max 5"));
    EXPECT_EQ(header.titleText(), QStringLiteral("RECENT SNAPSHOTS"));
    EXPECT_EQ(header.trailingText(), QStringLiteral("3 of 12 · max 5"));
    header.setTrailing(std::nullopt);
    EXPECT_TRUE(header.trailingText().isEmpty());
    header.setTrailing(QStringLiteral("x"));
    EXPECT_EQ(header.trailingText(), QStringLiteral("x"));
}

TEST(PillTest, ASymbolWidensThePillButKeepsItsHeight)
{
    Pill plain(QStringLiteral("running"), std::nullopt, ColorRole::green);
    Pill withSymbol(QStringLiteral("running"), QStringLiteral("lock.shield"), ColorRole::green);
    EXPECT_EQ(plain.sizeHint().height(), withSymbol.sizeHint().height());
    EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width());
    // 7 px padding on each side of the text.
    EXPECT_GE(plain.sizeHint().width(), plain.fontMetrics().horizontalAdvance(QStringLiteral("running")) + 14);
    plain.setText(QStringLiteral("paused"));
    plain.setTint(ColorRole::orange);
    EXPECT_EQ(plain.text(), QStringLiteral("paused"));
    EXPECT_EQ(plain.tint(), ColorRole::orange);
}

TEST(LogoViewTest, FallsBackToTheSymbolWithoutALogo)
{
    struct Case {
        std::optional<QString> key;
        bool logo;
    };
    const Case cases[] = {
        {QStringLiteral("claudeCode"), true},
        {QStringLiteral("noSuchAgent"), false},
        {std::nullopt, false},
    };
    for (const Case &c : cases) {
        LogoView view(c.key, QStringLiteral("cpu"), 22);
        EXPECT_EQ(view.showsLogo(), c.logo) << c.key.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(view.size(), QSize(22, 22));
    }
}

TEST(LogoViewTest, KeepsItsTintedImageUntilTheKeyTintSaturationOrThemeChanges)
{
    Theme &theme = Theme::current();
    theme.useFixedLightPalette();
    LogoView view(QStringLiteral("cursor"), QStringLiteral("cpu"), 22); // a single-colour mark
    const auto painted = [&view] {
        view.grab();
        return view.shownImage().cacheKey();
    };
    const qint64 first = painted();
    ASSERT_FALSE(view.shownImage().isNull());
    EXPECT_EQ(painted(), first) << "a repaint tinted the logo again";

    QList<qint64> seen{first};
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"tint", [&] { view.setTint(ColorRole::blue); }},
        {"saturation", [&] { view.setSaturation(0); }},
        {"theme", [&] { theme.followPalette(QPalette(QColor(0x30, 0x30, 0x30))); }},
        {"key", [&] { view.setKey(QStringLiteral("claudeCode")); }},
    };
    for (const auto &[name, change] : changes) {
        change();
        const qint64 key = painted();
        EXPECT_FALSE(seen.contains(key)) << name << " did not make a new image";
        EXPECT_EQ(painted(), key) << name;
        seen << key;
    }
    // Still without colour, as the saturation asks.
    const QImage shown = view.shownImage().convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            coloured += qRed(shown.pixel(x, y)) != qGreen(shown.pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(coloured, 0);
    theme.useFixedLightPalette();
}

TEST(AgentBadgeTest, CutsALongAgentToOneLine)
{
    const QString agent = QStringLiteral("claude-code:0123456789abcdef0123456789abcdef");
    AgentBadge badge(agent, ColorRole::blue);
    badge.resize(120, badge.sizeHint().height());
    auto *label = badge.findChild<ElidedLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), agent);
    EXPECT_TRUE(label->shownText().endsWith(u'…'));
    EXPECT_TRUE(label->shownText().startsWith(QStringLiteral("claude")));
    EXPECT_TRUE(badge.findChild<LogoView *>()->showsLogo());
    badge.setAgent(QStringLiteral("someone"));
    EXPECT_FALSE(badge.findChild<LogoView *>()->showsLogo());
}

TEST(SegmentedPickerTest, ExactlyOneSegmentIsChecked)
{
    SegmentedPicker picker({QStringLiteral("All"), QStringLiteral("Locks"), QStringLiteral("Trips")});
    QList<int> changed;
    QObject::connect(&picker, &SegmentedPicker::currentIndexChanged, [&](int index) { changed << index; });
    EXPECT_EQ(picker.currentIndex(), 0);
    const auto segments = picker.findChildren<QAbstractButton *>();
    ASSERT_EQ(segments.size(), 3);

    segments[2]->click();
    EXPECT_EQ(picker.currentIndex(), 2);
    segments[2]->click(); // clicking the checked one keeps it checked
    EXPECT_EQ(picker.currentIndex(), 2);
    picker.setCurrentIndex(1);
    picker.setCurrentIndex(7); // out of range: unchanged
    EXPECT_EQ(picker.currentIndex(), 1);
    int checked = 0;
    for (QAbstractButton *segment : segments)
        checked += segment->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(changed, (QList<int>{2, 1}));
}

TEST(SwitchTest, TogglesAndMakesRoomForItsText)
{
    Switch bare;
    Switch labelled(QStringLiteral("Keep awake"), Switch::Size::small);
    Switch mini({}, Switch::Size::mini);
    EXPECT_TRUE(bare.isCheckable());
    EXPECT_GT(labelled.sizeHint().width(), bare.sizeHint().width());
    EXPECT_LT(mini.sizeHint().width(), bare.sizeHint().width());
    int toggled = 0;
    QObject::connect(&bare, &QAbstractButton::toggled, [&] { ++toggled; });
    bare.click();
    EXPECT_TRUE(bare.isChecked());
    bare.click();
    EXPECT_FALSE(bare.isChecked());
    EXPECT_EQ(toggled, 2);
}

TEST(ServerDotTest, IsSevenPixelsAndKeepsItsState)
{
    ServerDot dot(ServerState::failed(QStringLiteral("in use")));
    EXPECT_EQ(dot.size(), QSize(7, 7));
    EXPECT_EQ(dot.state().kind, ServerState::Kind::failed);
    dot.setState(ServerState::listening(49152));
    EXPECT_EQ(dot.state(), ServerState::listening(49152));
}

TEST(EmptyRowTest, WrapsItsText)
{
    EmptyRow row(QStringLiteral("No snapshots yet"));
    EXPECT_TRUE(row.wordWrap());
    EXPECT_EQ(row.text(), QStringLiteral("No snapshots yet"));
    EXPECT_EQ(row.contentsMargins(), QMargins(0, 6, 0, 6));
}

} // namespace
} // namespace tt
