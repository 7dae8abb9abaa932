#pragma once

#include "hookclient/StopGuard.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One request to the lock server on 127.0.0.1, one connection per request, as the server expects
// of its scripts. No proxy settings ever apply.
namespace tt::hook {

// The application is not running: no usable port file, or nothing listens on the port.
struct NotRunning : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The server is there but the exchange went wrong.
struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LockAnswer {
    std::string code;    // the HTTP status code as digits
    nlohmann::json body; // always an object: {"status": "HTTP <code>"} when the body is none
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// How one request of callEach ended.
struct CallResult {
    enum class Kind { answered, notRunning, failed };
    Kind kind = Kind::failed;
    LockAnswer answer; // when answered
    std::string why;   // otherwise, as NotRunning or Failed would say it
};

// GET `endpoint`?`params`; the whole exchange, not each read, ends by `until` (monotonic
// seconds). Throws NotRunning, Failed or (through the guard) Stopped.
LockAnswer callLockServer(StopGuard &guard, int port, const std::string &endpoint, const QueryParams &params,
                          double until);

// One GET per element of `requests`, up to `width` at a time, every one ending by `until`, so
// thousands of releases take a moment. Once a connection is refused (the application has gone),
// no further request is started: those not sent come back notRunning too. Throws Stopped through
// the guard.
std::vector<CallResult> callEach(StopGuard &guard, int port, const std::string &endpoint,
                                 const std::vector<QueryParams> &requests, double until, std::size_t width);

// The port named by `dataDir`/port. Throws NotRunning when the file is missing, not a regular
// file (a named pipe there must not hang the edit), unreadable or holds no port.
int readPort(const std::string &dataDir);

// The agent's JSON value, strictly; throws std::invalid_argument with the reason otherwise.
nlohmann::json parseJson(std::string_view text);

} // namespace tt::hook
