#include "server/ConnectionContext.h"

#include <utility>

namespace tt {

void ConnectionContext::onClientGone(std::function<void()> callback)
{
    {
        std::lock_guard lock(mutex_);
        if (!gone_) {
            callback_ = std::move(callback);
            return;
        }
    }
    if (callback)
        callback();
}

void ConnectionContext::markGone()
{
    std::function<void()> taken;
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
        taken = std::exchange(callback_, nullptr);
    }
    if (taken)
        taken();
}

void ConnectionContext::clearCallback()
{
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::exchange(callback_, nullptr);
    }
    // `dropped` is destroyed here, outside the lock: its captures may run arbitrary code.
}

bool ConnectionContext::isGone() const
{
    std::lock_guard lock(mutex_);
    return gone_;
}

} // namespace tt
