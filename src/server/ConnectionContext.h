#pragma once

#include <functional>
#include <mutex>

namespace tt {

// Shared between the server and the handler of one request: tells the handler when the client
// has gone away (closed its sending side or failed). Thread-safe.
class ConnectionContext
{
public:
    // Stores `callback` to run once when the client goes; runs it at once (outside the lock)
    // when the client is already gone. A later call replaces an earlier stored callback.
    void onClientGone(std::function<void()> callback);

    // Marks the client gone and runs the stored callback, if any, outside the lock. The server
    // calls it; so does anything that stands in for the server (the renderer, tests).
    void markGone();

    // Drops a stored callback without running it; the gone flag stays as it is.
    void clearCallback();

    bool isGone() const;

private:
    mutable std::mutex mutex_;
    bool gone_ = false;
    std::function<void()> callback_;
};

} // namespace tt
