#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// Text rules of the hook, on UTF-8 strings. The Python hook is the fallback of this client, so
// both read a tool input alike: the same blanks are dropped, the same line ends split a patch.
namespace tt::hook {

// Without the leading and trailing Unicode white space (tabs, line ends, no-break and ideographic
// spaces, ...).
std::string_view strip(std::string_view text);

// The lines of `text` without their ends: "\n", "\r\n", "\r", vertical tab, form feed, the
// separators U+001C to U+001E, U+0085, U+2028 and U+2029. A final line end adds no empty line.
std::vector<std::string_view> splitLines(std::string_view text);

// Whether the text holds a lone surrogate, as JsonStream keeps one (ED A0..BF ..): bytes that
// valid UTF-8 never holds and Python cannot encode.
bool hasLoneSurrogate(std::string_view text);

// Percent-encoding of every byte but the unreserved ones of RFC 3986.
std::string percentEncode(std::string_view text);

// How the hook names a JSON value in a message: a string as it is, other values as Python
// prints them ("True", "None", "[1, 'a']").
std::string displayText(const nlohmann::json &value);

// Python's truth of a JSON value: false, null, 0, "", [] and {} are false.
bool isTruthy(const nlohmann::json &value);

} // namespace tt::hook
