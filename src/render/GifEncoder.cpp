#include "render/GifEncoder.h"

#include "render/AtomicFile.h"

#include <QPainter>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tt::UIRender {

namespace {

int appendToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapFree {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// The NETSCAPE2.0 application block with a loop count of 0: browsers and viewers repeat the
// animation for ever. It must come before the first frame.
bool putLoopForever(GifFileType *gif)
{
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0}; // sub-block 1: loop count, little-endian
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof(application), application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof(loop), loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putDelay(GifFileType *gif, double seconds)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = int(std::lround(std::clamp(seconds, 0.0, 655.35) * 100.0));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    const std::size_t length = EGifGCBToExtension(&control, bytes);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), bytes) == GIF_OK;
}

// Gives every pixel of `canvas` an entry of a 256-colour table. A popover is mostly flat
// colours (backgrounds, cards, the phase colours) with anti-aliased text between them; left to
// the median-cut quantiser, nearby flat greys can share one entry and a card vanishes into its
// background. So the most frequent colours get exact entries of their own, and the quantiser
// shares the remaining entries among the other pixels.
bool palette(const QImage &canvas, GifColorType (&table)[256], std::vector<GifByteType> &indices)
{
    constexpr int reservedLimit = 128; // exact entries when the frame has more than 256 colours
    constexpr int frequentPixels = 16; // a colour rarer than this is left to the quantiser

    const int width = canvas.width();
    const std::size_t pixels = std::size_t(width) * std::size_t(canvas.height());
    std::vector<QRgb> colours(pixels);
    for (int y = 0; y < canvas.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        std::copy(row, row + width, colours.begin() + std::ptrdiff_t(y) * width);
    }
    std::unordered_map<QRgb, int> counts;
    counts.reserve(4096);
    for (QRgb colour : colours)
        ++counts[colour & 0xffffff];
    std::vector<std::pair<int, QRgb>> byCount;
    byCount.reserve(counts.size());
    for (const auto &[colour, count] : counts)
        byCount.emplace_back(count, colour);
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });

    const bool fits = byCount.size() <= 256;
    std::unordered_map<QRgb, GifByteType> exact;
    for (const auto &[count, colour] : byCount) {
        if (!fits && (int(exact.size()) == reservedLimit || count < frequentPixels))
            break;
        const auto entry = GifByteType(exact.size());
        exact.emplace(colour, entry);
        table[entry] = {GifByteType(qRed(colour)), GifByteType(qGreen(colour)), GifByteType(qBlue(colour))};
    }

    indices.assign(pixels, 0);
    std::vector<std::size_t> rest;
    for (std::size_t at = 0; at < pixels; ++at) {
        if (const auto found = exact.find(colours[at] & 0xffffff); found != exact.end())
            indices[at] = found->second;
        else
            rest.push_back(at);
    }
    if (rest.empty())
        return true;

    const int first = int(exact.size());
    std::vector<GifByteType> red(rest.size()), green(rest.size()), blue(rest.size()), shared(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        red[i] = GifByteType(qRed(colours[rest[i]]));
        green[i] = GifByteType(qGreen(colours[rest[i]]));
        blue[i] = GifByteType(qBlue(colours[rest[i]]));
    }
    int size = 256 - first;
    GifColorType quantised[256]{};
    if (GifQuantizeBuffer(unsigned(rest.size()), 1, &size, red.data(), green.data(), blue.data(), shared.data(),
                          quantised) != GIF_OK)
        return false;
    // The quantiser works on 5 bits per channel; each of its entries becomes the mean of the
    // pixels it stands for, so no colour is shifted more than it must be.
    std::vector<std::array<std::uint64_t, 4>> sums(256, {0, 0, 0, 0});
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::array<std::uint64_t, 4> &sum = sums[shared[i]];
        sum[0] += red[i];
        sum[1] += green[i];
        sum[2] += blue[i];
        ++sum[3];
        indices[rest[i]] = GifByteType(first + shared[i]);
    }
    for (int entry = 0; entry < 256 - first; ++entry) {
        const std::array<std::uint64_t, 4> &sum = sums[std::size_t(entry)];
        if (sum[3] == 0)
            continue;
        const auto mean = [&](std::uint64_t total) { return GifByteType((total + sum[3] / 2) / sum[3]); };
        table[first + entry] = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
    return true;
}

// The frame on the grey canvas, in at most 256 colours of its own.
bool putFrame(GifFileType *gif, const Frame &frame, int width, int height)
{
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(gifBackground);
    {
        QPainter painter(&canvas);
        QImage picture = frame.image;
        picture.setDevicePixelRatio(1.0); // drawn at its own pixel size
        painter.drawImage(QPoint(0, 0), picture);
    }

    std::vector<GifByteType> indices;
    GifColorType table[256]{};
    if (!palette(canvas, table, indices))
        return false;
    // A colour table holds a power of two entries; the quantiser may use fewer.
    const std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, table));
    if (!map)
        return false;
    if (!putDelay(gif, frame.hold))
        return false;
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) != GIF_OK)
        return false;
    for (int y = 0; y < height; ++y) {
        if (EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(width), width) != GIF_OK)
            return false;
    }
    return true;
}

} // namespace

QByteArray encodeGIF(const QList<Frame> &frames)
{
    int width = 0;
    int height = 0;
    for (const Frame &frame : frames) {
        width = std::max(width, frame.image.width());
        height = std::max(height, frame.image.height());
    }
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return {};

    QByteArray bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendToBuffer, &error));
    if (!gif)
        return {};
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) != GIF_OK || !putLoopForever(gif.get()))
        return {};
    for (const Frame &frame : frames) {
        if (frame.image.isNull())
            continue;
        if (!putFrame(gif.get(), frame, width, height))
            return {};
    }
    // Closing writes the trailer into the buffer.
    GifFileType *open = gif.release();
    if (EGifCloseFile(open, &error) != GIF_OK)
        return {};
    return bytes;
}

bool writeGIF(const QList<Frame> &frames, const QString &path)
{
    const QByteArray bytes = encodeGIF(frames);
    if (bytes.isEmpty())
        return false;
    return saveAtomically(path, bytes);
}

} // namespace tt::UIRender
