// Feeds a byte stream to the head reader in receives of fuzzed sizes and checks it against a
// plain reading of the whole stream: complete exactly when the blank line has arrived after a
// head of at most the limit, given up exactly when the bytes seen can no longer make such a
// head, never holding more than that.
#include "server/HTTPRequest.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first bytes choose the receive sizes; the rest is the stream.
    if (size < 4)
        return 0;
    const std::uint32_t seed = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
    const QByteArray stream(reinterpret_cast<const char *>(data + 4), static_cast<qsizetype>(size - 4));
    const qsizetype terminatorAt = stream.indexOf("\r\n\r\n");

    tt::HeadReader reader;
    std::uint32_t state = seed | 1;
    qsizetype fed = 0;
    while (fed < stream.size()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype chunk = std::min<qsizetype>(stream.size() - fed, 1 + state % tt::HeadReader::maxReceive);
        const auto result = reader.append(stream.constData() + fed, chunk);
        fed += chunk;

        const bool headArrived =
            terminatorAt >= 0 && terminatorAt + 4 <= fed && terminatorAt <= tt::HeadReader::maxBuffered;
        if (headArrived) {
            require(result == tt::HeadReader::Result::complete);
            require(reader.head() == QString::fromUtf8(stream.first(terminatorAt)));
            (void)tt::HTTPRequest::parse(reader.head());
            return 0;
        }
        // A head within the limit, and the first three bytes of its blank line.
        if (fed > tt::HeadReader::maxBuffered + 3) {
            require(result == tt::HeadReader::Result::tooLong);
            return 0;
        }
        require(result == tt::HeadReader::Result::needMore);
        require(reader.buffered() == fed);
    }
    return 0;
}
