#include "widgets/ElidedLabel.h"

#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>

namespace tt {
namespace {

const QString kPath = QStringLiteral("/home/user/projects/alpha/src/components/very_long_file_name.tsx");

TEST(ElidedLabelTest, CutsAtTheChosenEndAndOffersTheWholeTextAsTooltip)
{
    struct Case {
        Qt::TextElideMode mode;
        bool keepsStart;
        bool keepsEnd;
    };
    const Case cases[] = {
        {Qt::ElideLeft, false, true},
        {Qt::ElideMiddle, true, true},
        {Qt::ElideRight, true, false},
    };
    for (const Case &c : cases) {
        ElidedLabel label(kPath, c.mode);
        label.resize(120, label.sizeHint().height());
        label.show();
        const QString shown = label.shownText();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.contains(u'…'));
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 120);
        EXPECT_EQ(shown.startsWith(QStringLiteral("/home")), c.keepsStart);
        EXPECT_EQ(shown.endsWith(QStringLiteral(".tsx")), c.keepsEnd);
        EXPECT_EQ(label.toolTip(), kPath);
        EXPECT_EQ(label.text(), kPath);
    }
}

TEST(ElidedLabelTest, TextThatFitsIsWholeAndHasNoTooltip)
{
    ElidedLabel label(QStringLiteral("short"), Qt::ElideMiddle);
    label.resize(label.sizeHint());
    label.show();
    EXPECT_EQ(label.shownText(), QStringLiteral("short"));
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.setText(kPath); // grows past the width: cut, with the tooltip
    EXPECT_NE(label.shownText(), kPath);
    EXPECT_EQ(label.toolTip(), kPath);

    label.resize(label.sizeHint()); // room again: the tooltip goes
    EXPECT_EQ(label.shownText(), kPath);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(ElidedLabelTest, KeepsATooltipSetByItsOwner)
{
    ElidedLabel label(kPath, Qt::ElideLeft);
    label.setToolTip(QStringLiteral("~/projects/alpha"));
    label.resize(60, 20);
    label.show();
    EXPECT_EQ(label.toolTip(), QStringLiteral("~/projects/alpha"));
}

// File names are full of underscores, which DejaVu draws below its own descent.
TEST(ElidedLabelTest, IsTallEnoughForUnderscores)
{
    for (const FontDesign design : {FontDesign::standard, FontDesign::monospaced}) {
        for (const int pixels : {10, 11, 12, 13, 15}) {
            ElidedLabel label(QStringLiteral("very_long_file_name.tsx"), Qt::ElideMiddle);
            label.setFont(Theme::current().font(pixels, design));
            const QFontMetricsF metrics(label.font());
            EXPECT_GE(label.sizeHint().height(), metrics.ascent() + metrics.boundingRect(QChar(u'_')).bottom())
                << pixels << " px";
            EXPECT_GE(label.sizeHint().height(), metrics.height() - 0.01);
        }
    }
}

TEST(ElidedLabelTest, AsksForLittleWidthAndShowsOneLine)
{
    ElidedLabel label(kPath, Qt::ElideRight);
    EXPECT_LT(label.minimumSizeHint().width(), 30);
    EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(kPath));

    label.setText(QStringLiteral("first line\nsecond line"));
    label.resize(label.sizeHint());
    EXPECT_EQ(label.shownText(), QStringLiteral("first line second line"));
}

} // namespace
} // namespace tt
