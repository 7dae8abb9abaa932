#include "widgets/PhaseStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

namespace tt {
namespace {

const TrelvoPhase kPhases[] = {TrelvoPhase::idle, TrelvoPhase::armed, TrelvoPhase::queuing, TrelvoPhase::tripped};
const int kSizes[] = {16, 22, 24, 32, 48};

QImage trayImage(TrelvoPhase phase, int agents, int size)
{
    return trayIcon(phase, agents).pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Transparent pixels that the outside does not reach: holes a dark panel would show through.
int enclosedTransparentPixels(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const auto clear = [&](int x, int y) { return qAlpha(image.pixel(x, y)) < 128; };
    std::vector<char> reached(size_t(w * h), 0);
    std::vector<QPoint> todo;
    for (int x = 0; x < w; ++x)
        todo.insert(todo.end(), {QPoint(x, 0), QPoint(x, h - 1)});
    for (int y = 0; y < h; ++y)
        todo.insert(todo.end(), {QPoint(0, y), QPoint(w - 1, y)});
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || reached[size_t(p.y() * w + p.x())] ||
            !clear(p.x(), p.y()))
            continue;
        reached[size_t(p.y() * w + p.x())] = 1;
        todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    int holes = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            holes += clear(x, y) && !reached[size_t(y * w + x)] ? 1 : 0;
    return holes;
}

TEST(PhaseStyleTest, SymbolAndColourByPhase)
{
    struct Case {
        TrelvoPhase phase;
        const char *symbol;
        ColorRole colour;
    };
    const Case cases[] = {
        {TrelvoPhase::idle, "shield.lefthalf.filled", ColorRole::green},
        {TrelvoPhase::armed, "shield.lefthalf.filled", ColorRole::green},
        {TrelvoPhase::queuing, "shield.lefthalf.filled", ColorRole::orange},
        {TrelvoPhase::tripped, "exclamationmark.shield.fill", ColorRole::red},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(phaseSymbol(c.phase), QString::fromLatin1(c.symbol));
        EXPECT_EQ(phaseColor(c.phase), c.colour);
    }
}

TEST(PhaseStyleTest, TrayIconsHaveEverySquareSize)
{
    const QList<QSize> expected{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    for (const TrelvoPhase phase : kPhases) {
        for (const int agents : {0, 1, 12, 250}) {
            const QIcon icon = trayIcon(phase, agents);
            EXPECT_EQ(icon.availableSizes(), expected) << int(phase) << " with " << agents;
            EXPECT_EQ(icon.pixmap(QSize(22, 22)).size(), QSize(22, 22));
        }
    }
}

TEST(PhaseStyleTest, TheBadgeShowsFromOneAgentAndStopsCountingAt99)
{
    for (const TrelvoPhase phase : kPhases) {
        for (const int size : kSizes) {
            EXPECT_NE(trayImage(phase, 0, size), trayImage(phase, 1, size)) << "one agent, size " << size;
            EXPECT_NE(trayImage(phase, 99, size), trayImage(phase, 100, size)) << "100 agents, size " << size;
            EXPECT_EQ(trayImage(phase, 100, size), trayImage(phase, 250, size)) << "250 agents, size " << size;
            EXPECT_TRUE(trayIconLayout(phase, 0, size).badge.isEmpty());
            EXPECT_FALSE(trayIconLayout(phase, 1, size).badge.isEmpty());
        }
    }
}

TEST(PhaseStyleTest, TheShieldIsFilledSoNoPanelShowsThroughIt)
{
    for (const TrelvoPhase phase : kPhases) {
        for (const int agents : {0, 3}) {
            for (const int size : kSizes)
                EXPECT_EQ(enclosedTransparentPixels(trayImage(phase, agents, size)), 0)
                    << "phase " << int(phase) << ", " << agents << " agents, size " << size;
        }
    }
}

TEST(PhaseStyleTest, TheBadgeNeverCoversTheTrippedShieldsMark)
{
    for (const int size : kSizes) {
        for (const int agents : {0, 1, 9, 12, 99, 250}) {
            const TrayIconLayout layout = trayIconLayout(TrelvoPhase::tripped, agents, size);
            ASSERT_FALSE(layout.mark.isEmpty());
            EXPECT_TRUE(QRectF(0, 0, size, size).contains(layout.mark)) << size << " px, " << agents;
            EXPECT_TRUE(QRectF(0, 0, size, size).contains(layout.badge) || layout.badge.isEmpty());
            QPainterPath capsule; // the badge's shape
            capsule.addRoundedRect(layout.badge, layout.badge.height() / 2, layout.badge.height() / 2);
            EXPECT_FALSE(capsule.intersects(layout.mark)) << size << " px, " << agents << " agents";
            // The mark shows the light fill, whatever the panel.
            const QImage image = trayImage(TrelvoPhase::tripped, agents, size);
            const QRect mark = layout.mark.toAlignedRect() & image.rect();
            int light = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x)
                    light += QColor::fromRgba(image.pixel(x, y)).lightness() > 170 ? 1 : 0;
            EXPECT_GT(light, 0) << size << " px, " << agents << " agents";
        }
    }
    // Phases without a mark keep none.
    EXPECT_TRUE(trayIconLayout(TrelvoPhase::armed, 3, 22).mark.isEmpty());
}

TEST(PhaseStyleTest, PhaseIconImageHasThePixelSizeTimesTheRatio)
{
    for (const TrelvoPhase phase : kPhases) {
        const QImage image = phaseIconImage(phase, 18, 2.0);
        EXPECT_EQ(image.size(), QSize(36, 36));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

} // namespace
} // namespace tt
