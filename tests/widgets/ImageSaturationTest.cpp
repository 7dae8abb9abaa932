#include "widgets/ImageSaturation.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

QImage onePixel(QRgb pixel, QImage::Format format)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, pixel);
    return image.convertToFormat(format);
}

TEST(ImageSaturationTest, ZeroMakesGreyAndKeepsAlpha)
{
    for (const auto format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage grey = withSaturation(onePixel(qRgba(255, 0, 0, 128), format), 0);
        const QRgb pixel = grey.pixel(0, 0);
        EXPECT_EQ(qAlpha(pixel), 128);
        EXPECT_EQ(qRed(pixel), qGreen(pixel));
        EXPECT_EQ(qGreen(pixel), qBlue(pixel));
        EXPECT_NEAR(qRed(pixel), qGray(255, 0, 0), 2);
    }
}

TEST(ImageSaturationTest, OneKeepsTheImageAndHalfGoesHalfway)
{
    const QImage source = onePixel(qRgba(200, 100, 0, 255), QImage::Format_ARGB32);
    EXPECT_EQ(withSaturation(source, 1).pixel(0, 0), source.pixel(0, 0));
    EXPECT_EQ(withSaturation(source, 3).pixel(0, 0), source.pixel(0, 0)); // clamped
    const int grey = qGray(200, 100, 0);
    const QRgb half = withSaturation(source, 0.5).pixel(0, 0);
    EXPECT_NEAR(qRed(half), (200 + grey) / 2.0, 1);
    EXPECT_NEAR(qBlue(half), grey / 2.0, 1);
    EXPECT_TRUE(withSaturation(QImage(), 0).isNull());
}

TEST(ImageSaturationTest, ColoursToo)
{
    const QColor grey = withSaturation(QColor(0, 122, 255, 64), 0);
    EXPECT_EQ(grey.alpha(), 64);
    EXPECT_EQ(grey.red(), grey.blue());
}

} // namespace
} // namespace tt
