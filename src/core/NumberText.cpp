#include "core/NumberText.h"

#include <QByteArray>

#include <charconv>

namespace tt {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The digits at `at`, moving `at` past them; how many there were.
qsizetype skipDigits(QStringView text, qsizetype &at)
{
    const qsizetype start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - start;
}

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the exponent.
bool isDecimalNotation(QStringView text)
{
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    qsizetype mantissa = skipDigits(text, at);
    if (at < text.size() && text[at] == u'.') {
        ++at;
        mantissa += skipDigits(text, at);
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        if (skipDigits(text, at) == 0)
            return false;
    }
    return at == text.size();
}

} // namespace

std::optional<quint64> parseUnsigned(QStringView text, quint64 maximum)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        const unsigned digit = c.unicode() - u'0';
        if (digit > maximum || value > (maximum - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint16_t> parsePort(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.mid(1);
    const std::optional<quint64> value = parseUnsigned(text, 65535);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<qint64> parseByteSize(QStringView text)
{
    int shift = 0;
    if (!text.isEmpty()) {
        switch (text.back().unicode()) {
        case u'K': shift = 10; break;
        case u'M': shift = 20; break;
        case u'G': shift = 30; break;
        case u'T': shift = 40; break;
        default: break;
        }
        if (shift != 0)
            text.chop(1);
    }
    constexpr quint64 maximum = quint64(1) << 62;
    const std::optional<quint64> value = parseUnsigned(text, maximum >> shift);
    if (!value)
        return std::nullopt;
    return qint64(*value << shift);
}

std::optional<double> parseDecimal(QStringView text)
{
    if (!isDecimalNotation(text))
        return std::nullopt;
    if (text.startsWith(u'+'))
        text = text.mid(1); // from_chars takes no "+"
    // Checked above: ASCII only, so one byte per character.
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace tt
