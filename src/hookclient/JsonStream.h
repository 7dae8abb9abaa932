#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tt::hook {

// A strict JSON reader that takes the text in pieces as it arrives and reports what it reads as
// events. A string value is handed over in parts as it is read, never whole, so memory stays
// bounded whatever the size of the input. It accepts what the Python program of the hook reads
// (Python's json with strict=True): so also NaN, Infinity and -Infinity, and \u escapes of lone
// surrogates, which it passes on in the 3-byte form (ED A0..BF ..) that valid UTF-8 never holds.
// Errors throw std::invalid_argument with the reason.
class JsonStream
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void beginObject() = 0;
        virtual void endObject() = 0;
        virtual void beginArray() = 0;
        virtual void endArray() = 0;
        // A member's name; `whole` false when it is longer than kMaxKey and `name` is its start.
        virtual void key(std::string_view name, bool whole) = 0;
        virtual void beginString() = 0;
        virtual void stringPart(std::string_view utf8) = 0; // whole code points only
        virtual void endString() = 0;
        virtual void otherValue() = 0; // a number, true, false, null, NaN or an infinity
        virtual void trueValue() { otherValue(); }
    };

    static constexpr std::size_t kMaxDepth = 1000; // Python gives up at about this nesting
    static constexpr std::size_t kMaxKey = 256;
    static constexpr std::size_t kPartSize = 65536;

    explicit JsonStream(Handler &handler) : m_handler(handler) {}

    void feed(std::string_view bytes);
    // The input has ended: it must have held exactly one value.
    void finish();

private:
    enum class State {
        value,        // a value must come
        valueOrEnd,   // after "[": a value or "]"
        keyOrEnd,     // after "{": a name or "}"
        key,          // after "," in an object
        colon,        // after a name
        commaOrEnd,   // after a value inside a container
        done,         // after the whole value: only blanks may follow
        string,       // in the text of a string
        escape,       // after a backslash
        unicode,      // the 4 hex digits of \u
        lowBackslash, // after a high surrogate escape: a low one may follow
        lowU,
        lowUnicode,
        utf8,   // the continuation bytes of a multi-byte sequence
        number, // see NumberState
        literal,
    };
    enum class NumberState { minus, zero, integer, dot, fraction, exponent, exponentSign, exponentDigits };

    void step(char c);
    void stringBytes(std::string_view bytes, std::size_t &at);
    bool numberStep(char c);
    void beginValue(char c);
    void afterValue();
    void push(char container);
    void endContainer(char container);
    void finishNumber();
    void escaped(char32_t unit);
    void putCodePoint(char32_t code);
    void putByte(char byte);
    void endText();
    [[noreturn]] void fail(const char *what) const;

    Handler &m_handler;
    State m_state = State::value;
    bool m_started = false;   // the top-level value has begun
    bool m_inKey = false;     // the string being read is a member's name
    std::vector<char> m_open; // "{" and "[" of the containers entered
    std::uint64_t m_offset = 0;
    std::string m_part; // decoded text not yet handed over
    std::string m_key;
    bool m_keyWhole = true;
    char32_t m_unit = 0; // the \u escape read so far
    char32_t m_high = 0; // a high surrogate waiting for its low half
    int m_hexLeft = 0;
    int m_utf8Left = 0;
    unsigned char m_utf8Low = 0x80, m_utf8High = 0xBF; // bounds of the next continuation byte
    NumberState m_number = NumberState::minus;
    std::string_view m_literal;
    std::size_t m_literalAt = 0;
};

} // namespace tt::hook
