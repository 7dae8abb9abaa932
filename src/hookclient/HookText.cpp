#include "hookclient/HookText.h"

#include <charconv>
#include <cstdio>

namespace tt::hook {

namespace {

// The code point at `at` and its length in bytes. Text from JSON is valid UTF-8; a folder name
// from the system may not be, and each byte of an invalid sequence counts as one character that
// is neither a blank nor a line end.
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t *length)
{
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[at + i])); };
    constexpr char32_t kInvalid = 0xFFFD;
    const char32_t first = byte(0);
    *length = 1;
    if (first < 0x80)
        return first;
    const std::size_t size = first < 0xC2 ? 0 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : first < 0xF5 ? 4 : 0;
    if (size == 0 || at + size > text.size())
        return kInvalid;
    char32_t value = first & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return kInvalid;
        value = value << 6 | (byte(i) & 0x3F);
    }
    const char32_t smallest = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kInvalid;
    *length = size;
    return value;
}

bool isBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineEnd(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The start of the last code point before `end`.
std::size_t previousStart(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

std::string quoted(const std::string &text)
{
    const bool single = text.find('\'') != std::string::npos;
    const char quote = single && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == quote || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else
            out += c;
    }
    return out + quote;
}

// Python's repr of a float: the shortest digits that read back the same, in positional notation
// from 1e-4 up to 1e16, else as d.ddde+XX.
std::string floatText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    const bool negative = digits.starts_with('-');
    if (negative)
        digits.erase(0, 1);
    if (digits.size() > 1)
        digits.erase(1, 1); // the decimal point
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0)
            out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
        else if (digits.size() > std::size_t(exponent) + 1)
            out += digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
        else
            out += digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0') + ".0";
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1)
        out.append(1, '.').append(digits, 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + tail;
}

std::string reprText(const nlohmann::json &value)
{
    if (value.is_string())
        return quoted(value.get_ref<const std::string &>());
    if (value.is_array()) {
        std::string out = "[";
        for (const auto &item : value)
            out += (out.size() > 1 ? ", " : "") + reprText(item);
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        for (const auto &[key, item] : value.items())
            out += (out.size() > 1 ? ", " : "") + quoted(key) + ": " + reprText(item);
        return out + "}";
    }
    return displayText(value);
}

} // namespace

std::string_view strip(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && isBlank(codePointAt(text, begin, &length)))
        begin += length;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousStart(text, end);
        if (!isBlank(codePointAt(text, start, &length)) || start + length != end)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        const char32_t c = codePointAt(text, at, &length);
        if (!isLineEnd(c)) {
            at += length;
            continue;
        }
        lines.push_back(text.substr(lineStart, at - lineStart));
        at += length;
        if (c == U'\r' && at < text.size() && text[at] == '\n')
            ++at;
        lineStart = at;
    }
    if (lineStart < text.size())
        lines.push_back(text.substr(lineStart));
    return lines;
}

bool hasLoneSurrogate(std::string_view text)
{
    for (std::size_t at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1))
        if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0)
            return true;
    return false;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string displayText(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string: return value.get_ref<const std::string &>();
    case nlohmann::json::value_t::null: return "None";
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return floatText(value.get<double>());
    default: return reprText(value);
    }
}

bool isTruthy(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null: return false;
    case nlohmann::json::value_t::boolean: return value.get<bool>();
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case nlohmann::json::value_t::number_float: return value.get<double>() != 0.0;
    case nlohmann::json::value_t::string: return !value.get_ref<const std::string &>().empty();
    default: return !value.empty();
    }
}

} // namespace tt::hook
