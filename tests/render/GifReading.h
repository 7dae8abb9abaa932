#pragma once

// Reads a GIF back with giflib, as a browser would see it.

#include <QByteArray>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tt::test {

struct GifDeleter {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using Gif = std::unique_ptr<GifFileType, GifDeleter>;

struct GifSource {
    const QByteArray *bytes = nullptr;
    qsizetype at = 0;
};

inline int readGifBytes(GifFileType *gif, GifByteType *into, int length)
{
    auto *source = static_cast<GifSource *>(gif->UserData);
    const int n = int(std::min<qsizetype>(length, source->bytes->size() - source->at));
    std::memcpy(into, source->bytes->constData() + source->at, size_t(n));
    source->at += n;
    return n;
}

// The whole GIF decoded, or none. `source` must outlive the result.
inline Gif slurpGif(const QByteArray &bytes, GifSource &source)
{
    source = {&bytes, 0};
    int error = 0;
    Gif gif(DGifOpen(&source, readGifBytes, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK)
        return nullptr;
    return gif;
}

// The loop count of the NETSCAPE2.0 block among the first frame's extensions (those written
// before its picture), or none without such a block.
inline std::optional<int> gifLoopCount(const GifFileType *gif)
{
    if (gif->ImageCount < 1)
        return std::nullopt;
    const SavedImage &first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock &block = first.ExtensionBlocks[i];
        if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11 ||
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) != 0)
            continue;
        const ExtensionBlock &data = first.ExtensionBlocks[i + 1];
        if (data.ByteCount != 3 || data.Bytes[0] != 1)
            return std::nullopt;
        return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return std::nullopt;
}

// The delay of one frame in hundredths of a second, or -1.
inline int gifDelay(GifFileType *gif, int frame)
{
    GraphicsControlBlock control{};
    return DGifSavedExtensionToGCB(gif, frame, &control) == GIF_OK ? control.DelayTime : -1;
}

} // namespace tt::test
