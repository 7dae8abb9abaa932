#pragma once

#include <QObject>

#include <functional>

namespace tt::win {

// Merges a burst of change signals into one refresh, run from the event loop.
class QueuedRefresh : public QObject
{
    Q_OBJECT
public:
    QueuedRefresh(std::function<void()> refresh, QObject *parent);
    // Asks for one refresh; more requests before it runs add nothing.
    void request();
    bool isPending() const { return m_pending; }

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace tt::win
