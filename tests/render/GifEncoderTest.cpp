// The demo GIF read back with giflib: what a browser needs to play it as intended.

#include "render/GifEncoder.h"

#include "GifReading.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tt {
namespace {

using namespace UIRender;
using test::Gif;
using test::GifSource;

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The colour of one decoded pixel of a frame.
QRgb pixel(const GifFileType *gif, int frame, int x, int y)
{
    const SavedImage &image = gif->SavedImages[frame];
    const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
    return qRgb(c.Red, c.Green, c.Blue);
}

TEST(GifEncoderTest, LoopsForeverWithOneCanvasTheDelaysAndAPalettePerFrame)
{
    const QList<Frame> frames = {
        {solid(660, 900, QColor(200, 40, 40)), 2.2},
        {solid(600, 1000, QColor(40, 160, 60)), 2.4},
        {solid(660, 800, QColor(30, 90, 220)), 3.4},
    };
    const QByteArray bytes = encodeGIF(frames);
    GifSource reader{};
    const Gif gif = test::slurpGif(bytes, reader);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, 660);
    EXPECT_EQ(gif->SHeight, 1000);
    ASSERT_EQ(gif->ImageCount, 3);

    // The looping block comes with the first frame's extensions, before its picture.
    EXPECT_EQ(test::gifLoopCount(gif.get()), 0);

    const int delays[] = {220, 240, 340};
    const QRgb colours[] = {qRgb(200, 40, 40), qRgb(40, 160, 60), qRgb(30, 90, 220)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SavedImage &image = gif->SavedImages[i];
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        EXPECT_EQ(image.ImageDesc.Width, 660);
        EXPECT_EQ(image.ImageDesc.Height, 1000);
        EXPECT_NE(image.ImageDesc.ColorMap, nullptr);
        EXPECT_EQ(test::gifDelay(gif.get(), i), delays[i]);
        EXPECT_EQ(pixel(gif.get(), i, 10, 10), colours[i]);
    }
    // A smaller picture sits top-left on the grey.
    EXPECT_EQ(pixel(gif.get(), 0, 300, 950), gifBackground);
    EXPECT_EQ(pixel(gif.get(), 1, 650, 10), gifBackground);
}

TEST(GifEncoderTest, KeepsNearbyFlatColoursApartAmongManyOthers)
{
    // A card a shade darker than its background, beside thousands of colours of anti-aliased
    // text: both flat greys must stay exact, or the card disappears.
    QImage picture(660, 400, QImage::Format_RGB32);
    picture.fill(qRgb(236, 236, 236));
    for (int y = 20; y < 120; ++y) {
        for (int x = 20; x < 640; ++x)
            picture.setPixel(x, y, qRgb(226, 227, 226));
    }
    for (int y = 200; y < 400; ++y) {
        for (int x = 0; x < 660; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * 3 + y * 5) % 256, (x + y * 11) % 256));
    }
    const QByteArray bytes = encodeGIF({{picture, 1.0}});
    GifSource reader{};
    const Gif gif = test::slurpGif(bytes, reader);
    ASSERT_TRUE(gif);
    EXPECT_EQ(pixel(gif.get(), 0, 5, 5), qRgb(236, 236, 236));
    EXPECT_EQ(pixel(gif.get(), 0, 300, 60), qRgb(226, 227, 226));
    // The many colours still come out close to what they were.
    const QRgb original = picture.pixel(333, 321);
    const QRgb written = pixel(gif.get(), 0, 333, 321);
    EXPECT_LE(std::abs(qRed(original) - qRed(written)) + std::abs(qGreen(original) - qGreen(written)) +
                  std::abs(qBlue(original) - qBlue(written)),
              60);
}

TEST(GifEncoderTest, WritesNothingWithoutFramesOrWhereItCannotWrite)
{
    QTemporaryDir temp;
    const QString existing = temp.filePath(QStringLiteral("demo.gif"));
    test::writeFile(existing, "earlier");
    const QList<Frame> one = {{solid(20, 10, Qt::black), 1.0}};

    EXPECT_TRUE(encodeGIF({}).isEmpty());
    EXPECT_TRUE(encodeGIF({{QImage(), 1.0}}).isEmpty());
    EXPECT_FALSE(writeGIF({}, existing));
    EXPECT_EQ(test::readFile(existing), QByteArrayLiteral("earlier"));

    const QString missingFolder = temp.filePath(QStringLiteral("missing/demo.gif"));
    EXPECT_FALSE(writeGIF(one, missingFolder));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(writeGIF(one, temp.path())); // a folder stands there
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("demo.gif")});

    ASSERT_TRUE(writeGIF(one, existing));
    GifSource reader{};
    const QByteArray bytes = test::readFile(existing);
    const Gif gif = test::slurpGif(bytes, reader);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ImageCount, 1);
}

} // namespace
} // namespace tt
