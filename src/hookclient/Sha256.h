#pragma once

#include <string>
#include <string_view>

namespace tt::hook {

// The SHA-256 of `bytes` as 64 lower-case hex digits. Self-contained, so the hook client needs no
// crypto library to start: it only ever hashes a session id.
std::string sha256Hex(std::string_view bytes);

} // namespace tt::hook
