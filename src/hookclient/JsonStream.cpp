#include "hookclient/JsonStream.h"

#include <stdexcept>

namespace tt::hook {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of text that need no decoding: printable ASCII but the quote and the backslash.
bool isPlain(unsigned char c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

} // namespace

void JsonStream::feed(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (m_state == State::string) {
            stringBytes(bytes, at);
            continue;
        }
        step(bytes[at]);
        ++at;
        ++m_offset;
    }
}

void JsonStream::finish()
{
    if (m_state == State::number) {
        if (m_number != NumberState::zero && m_number != NumberState::integer && m_number != NumberState::fraction &&
            m_number != NumberState::exponentDigits)
            fail("the JSON text ends inside a number");
        finishNumber();
    }
    if (!m_started)
        throw std::invalid_argument("not JSON");
    if (m_state != State::done)
        fail("the JSON text ends too early");
}

// A run of plain text is taken at once; everything else goes through step().
void JsonStream::stringBytes(std::string_view bytes, std::size_t &at)
{
    while (at < bytes.size() && m_state == State::string) {
        if (!m_inKey && m_part.size() >= kPartSize) {
            m_handler.stringPart(m_part);
            m_part.clear();
        }
        if (!isPlain(static_cast<unsigned char>(bytes[at]))) {
            step(bytes[at]);
            ++at;
            ++m_offset;
            continue;
        }
        std::size_t end = at + 1;
        while (end < bytes.size() && end - at < kPartSize && isPlain(static_cast<unsigned char>(bytes[end])))
            ++end;
        const std::string_view run = bytes.substr(at, end - at);
        if (!m_inKey)
            m_part.append(run);
        else if (m_keyWhole && m_key.size() + run.size() <= kMaxKey)
            m_key.append(run);
        else
            m_keyWhole = false;
        m_offset += run.size();
        at = end;
    }
}

void JsonStream::step(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    switch (m_state) {
    case State::value:
        if (!isBlank(c))
            beginValue(c);
        return;
    case State::valueOrEnd:
        if (c == ']')
            endContainer('[');
        else if (!isBlank(c))
            beginValue(c);
        return;
    case State::keyOrEnd:
    case State::key:
        if (isBlank(c))
            return;
        if (c == '}' && m_state == State::keyOrEnd) {
            endContainer('{');
        } else if (c == '"') {
            m_inKey = true;
            m_state = State::string;
        } else {
            fail("a member name was expected");
        }
        return;
    case State::colon:
        if (c == ':')
            m_state = State::value;
        else if (!isBlank(c))
            fail("\":\" was expected");
        return;
    case State::commaOrEnd:
        if (c == ',')
            m_state = m_open.back() == '{' ? State::key : State::value;
        else if (c == '}' || c == ']')
            endContainer(c == '}' ? '{' : '[');
        else if (!isBlank(c))
            fail("\",\" was expected");
        return;
    case State::done:
        if (!isBlank(c))
            throw std::invalid_argument("extra data after the JSON value");
        return;
    case State::string:
        if (c == '"') {
            endText();
        } else if (c == '\\') {
            m_state = State::escape;
        } else if (byte < 0x20) {
            fail("invalid control character in a string");
        } else if (byte < 0x80) {
            putByte(c);
        } else {
            // As Python's UTF-8 decoder: no overlong forms, no surrogates, nothing past U+10FFFF.
            m_utf8Low = 0x80;
            m_utf8High = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF)
                m_utf8Left = 1;
            else if (byte >= 0xE0 && byte <= 0xEF)
                m_utf8Left = 2;
            else if (byte >= 0xF0 && byte <= 0xF4)
                m_utf8Left = 3;
            else
                fail("invalid UTF-8");
            if (byte == 0xE0)
                m_utf8Low = 0xA0;
            else if (byte == 0xED)
                m_utf8High = 0x9F;
            else if (byte == 0xF0)
                m_utf8Low = 0x90;
            else if (byte == 0xF4)
                m_utf8High = 0x8F;
            putByte(c);
            m_state = State::utf8;
        }
        return;
    case State::utf8:
        if (byte < m_utf8Low || byte > m_utf8High)
            fail("invalid UTF-8");
        putByte(c);
        m_utf8Low = 0x80;
        m_utf8High = 0xBF;
        if (--m_utf8Left == 0)
            m_state = State::string;
        return;
    case State::escape: {
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (c == 'u') {
            m_unit = 0;
            m_hexLeft = 4;
            m_state = State::unicode;
            return;
        }
        const std::size_t which = kFrom.find(c);
        if (which == std::string_view::npos)
            fail("invalid escape");
        putByte(kTo[which]);
        m_state = State::string;
        return;
    }
    case State::unicode:
    case State::lowUnicode: {
        const int digit = hexValue(c);
        if (digit < 0)
            fail("invalid \\u escape");
        m_unit = m_unit << 4 | char32_t(digit);
        if (--m_hexLeft > 0)
            return;
        if (m_state == State::unicode) {
            escaped(m_unit);
        } else if (m_unit >= 0xDC00 && m_unit <= 0xDFFF) {
            putCodePoint(0x10000 + ((m_high - 0xD800) << 10) + (m_unit - 0xDC00));
            m_state = State::string;
        } else {
            // Not the low half: the high one stays alone, and this escape counts on its own.
            putCodePoint(m_high);
            escaped(m_unit);
        }
        return;
    }
    case State::lowBackslash:
        if (c == '\\') {
            m_state = State::lowU;
            return;
        }
        putCodePoint(m_high);
        m_state = State::string;
        step(c);
        return;
    case State::lowU:
        if (c == 'u') {
            m_unit = 0;
            m_hexLeft = 4;
            m_state = State::lowUnicode;
            return;
        }
        putCodePoint(m_high);
        m_state = State::escape;
        step(c);
        return;
    case State::number:
        if (m_number == NumberState::minus && c == 'I') {
            m_literal = "Infinity"; // -Infinity
            m_literalAt = 1;
            m_state = State::literal;
        } else if (!numberStep(c)) {
            finishNumber();
            step(c);
        }
        return;
    case State::literal:
        if (c != m_literal[m_literalAt])
            fail("invalid literal");
        if (++m_literalAt == m_literal.size()) {
            if (m_literal == "true")
                m_handler.trueValue();
            else
                m_handler.otherValue();
            afterValue();
        }
        return;
    }
}

// The grammar of a number, one byte further; false when the number ended before `c`.
bool JsonStream::numberStep(char c)
{
    const bool digit = isDigit(c);
    const bool exponent = c == 'e' || c == 'E';
    switch (m_number) {
    case NumberState::minus:
        if (!digit)
            fail("invalid number");
        m_number = c == '0' ? NumberState::zero : NumberState::integer;
        return true;
    case NumberState::zero:
    case NumberState::integer:
        if (digit && m_number == NumberState::integer)
            return true;
        if (c != '.' && !exponent)
            return false;
        m_number = c == '.' ? NumberState::dot : NumberState::exponent;
        return true;
    case NumberState::dot:
        if (!digit)
            fail("invalid number");
        m_number = NumberState::fraction;
        return true;
    case NumberState::fraction:
        if (exponent)
            m_number = NumberState::exponent;
        return digit || exponent;
    case NumberState::exponent:
        if (!digit && c != '+' && c != '-')
            fail("invalid number");
        m_number = digit ? NumberState::exponentDigits : NumberState::exponentSign;
        return true;
    case NumberState::exponentSign:
        if (!digit)
            fail("invalid number");
        m_number = NumberState::exponentDigits;
        return true;
    case NumberState::exponentDigits: return digit;
    }
    return false;
}

void JsonStream::beginValue(char c)
{
    if (!m_started) {
        m_started = true;
        // Only what can begin a value; this also refuses a byte order mark.
        if (std::string_view("{[\"-0123456789tfnNI").find(c) == std::string_view::npos)
            throw std::invalid_argument("not JSON");
    }
    switch (c) {
    case '{':
        push('{');
        m_handler.beginObject();
        m_state = State::keyOrEnd;
        return;
    case '[':
        push('[');
        m_handler.beginArray();
        m_state = State::valueOrEnd;
        return;
    case '"':
        m_inKey = false;
        m_handler.beginString();
        m_state = State::string;
        return;
    case '-':
        m_number = NumberState::minus;
        m_state = State::number;
        return;
    case 't': m_literal = "true"; break;
    case 'f': m_literal = "false"; break;
    case 'n': m_literal = "null"; break;
    case 'N': m_literal = "NaN"; break;
    case 'I': m_literal = "Infinity"; break;
    default:
        if (!isDigit(c))
            fail("a value was expected");
        m_number = c == '0' ? NumberState::zero : NumberState::integer;
        m_state = State::number;
        return;
    }
    m_literalAt = 1;
    m_state = State::literal;
}

void JsonStream::afterValue()
{
    m_state = m_open.empty() ? State::done : State::commaOrEnd;
}

void JsonStream::push(char container)
{
    if (m_open.size() >= kMaxDepth)
        fail("nested too deeply");
    m_open.push_back(container);
}

void JsonStream::endContainer(char container)
{
    if (m_open.empty() || m_open.back() != container)
        fail("mismatched bracket");
    m_open.pop_back();
    if (container == '{')
        m_handler.endObject();
    else
        m_handler.endArray();
    afterValue();
}

void JsonStream::finishNumber()
{
    m_handler.otherValue();
    afterValue();
}

void JsonStream::escaped(char32_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_high = unit;
        m_state = State::lowBackslash;
        return;
    }
    putCodePoint(unit);
    m_state = State::string;
}

void JsonStream::putCodePoint(char32_t code)
{
    if (code < 0x80) {
        putByte(char(code));
    } else if (code < 0x800) {
        putByte(char(0xC0 | code >> 6));
        putByte(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        putByte(char(0xE0 | code >> 12));
        putByte(char(0x80 | (code >> 6 & 0x3F)));
        putByte(char(0x80 | (code & 0x3F)));
    } else {
        putByte(char(0xF0 | code >> 18));
        putByte(char(0x80 | (code >> 12 & 0x3F)));
        putByte(char(0x80 | (code >> 6 & 0x3F)));
        putByte(char(0x80 | (code & 0x3F)));
    }
}

void JsonStream::putByte(char byte)
{
    if (!m_inKey)
        m_part.push_back(byte);
    else if (m_keyWhole && m_key.size() < kMaxKey)
        m_key.push_back(byte);
    else
        m_keyWhole = false;
}

void JsonStream::endText()
{
    if (m_inKey) {
        m_handler.key(m_key, m_keyWhole);
        m_key.clear();
        m_keyWhole = true;
        m_inKey = false;
        m_state = State::colon;
        return;
    }
    if (!m_part.empty()) {
        m_handler.stringPart(m_part);
        m_part.clear();
    }
    m_handler.endString();
    afterValue();
}

void JsonStream::fail(const char *what) const
{
    throw std::invalid_argument(std::string(what) + " at byte " + std::to_string(m_offset));
}

} // namespace tt::hook
