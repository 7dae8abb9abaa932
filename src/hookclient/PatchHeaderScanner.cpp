#include "hookclient/PatchHeaderScanner.h"

namespace tt::hook {

namespace {

constexpr std::string_view kMarkers[] = {"*** Update File:", "*** Add File:", "*** Delete File:", "*** Move to:"};

std::size_t sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The length of the line end at `at`, 0 when there is none: "\n", "\r", vertical tab, form feed,
// U+001C to U+001E, U+0085, U+2028 and U+2029. "\r\n" counts as two ends around an empty line,
// which holds no header either.
std::size_t lineEndAt(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte >= 0x0A && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1E))
        return 1;
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
        return 2;
    if (byte == 0xE2 && at + 2 < text.size() && text[at + 1] == '\x80' &&
        (text[at + 2] == '\xA8' || text[at + 2] == '\xA9'))
        return 3;
    return 0;
}

} // namespace

void PatchHeaderScanner::begin(PathSlot &slot, PathSlot::Budget &budget)
{
    m_slot = &slot;
    m_budget = &budget;
    m_start.clear();
    m_inPath = false;
    m_skipping = false;
}

void PatchHeaderScanner::feed(std::string_view utf8)
{
    std::size_t at = 0;
    while (at < utf8.size()) {
        if (const std::size_t end = lineEndAt(utf8, at)) {
            endLine();
            at += end;
            continue;
        }
        // The rest of this line, up to its end or the end of the part.
        std::size_t stop = at + sequenceLength(static_cast<unsigned char>(utf8[at]));
        while (stop < utf8.size() && !lineEndAt(utf8, stop))
            stop += sequenceLength(static_cast<unsigned char>(utf8[stop]));
        stop = std::min(stop, utf8.size());
        const std::string_view run = utf8.substr(at, stop - at);
        at = stop;
        if (m_skipping)
            continue;
        if (m_inPath) {
            m_slot->append(*m_budget, run);
            continue;
        }
        // Still the start of the line: does it begin with a header?
        const std::size_t wanted = std::min(run.size(), std::size_t(16) - m_start.size());
        m_start.append(run.substr(0, wanted));
        m_skipping = true;
        for (const std::string_view marker : kMarkers) {
            if (m_start.starts_with(marker)) {
                m_skipping = false;
                m_inPath = true;
                m_slot->begin(*m_budget);
                m_slot->append(*m_budget, std::string_view(m_start).substr(marker.size()));
                m_slot->append(*m_budget, run.substr(wanted));
                m_start.clear();
                break;
            }
            if (marker.starts_with(m_start))
                m_skipping = false;
        }
    }
}

void PatchHeaderScanner::finish()
{
    endLine();
}

void PatchHeaderScanner::endLine()
{
    if (m_inPath)
        m_slot->stripLast(*m_budget);
    m_start.clear();
    m_inPath = false;
    m_skipping = false;
}

} // namespace tt::hook
