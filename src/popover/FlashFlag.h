#pragma once

#include <QObject>

#include <memory>

namespace tt {

class Clock;

// A view's short-lived flag ("Copied", "Kill?", "Restored"): raise() sets it and schedules its
// own clear on the controller's clock. Waits are never cancelled, so a second raise inside the
// wait is cleared by the first wait: the flag never lasts longer than one wait from its first
// raise. Pending waits of a destroyed flag do nothing.
class FlashFlag : public QObject
{
    Q_OBJECT
public:
    FlashFlag(Clock &clock, double seconds, QObject *parent = nullptr);
    ~FlashFlag() override;

    bool isRaised() const { return m_raised; }
    void raise();
    // Clears at once (the wait already running still ends without effect).
    void clear();

signals:
    void changed(bool raised);

private:
    void set(bool raised);
    Clock &m_clock;
    double m_seconds;
    bool m_raised = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tt
