#pragma once

#include "core/Clock.h"

#include <QObject>

#include <optional>

namespace tt {

// A view's short-lived flag ("Copied", "Kill?", "Restored", "curl copied"): raise() sets it and
// clears it `seconds` later on the controller's clock. A raise while the flag is up starts the
// wait again, so the flag always lasts one full wait from its latest raise. The wait of a
// destroyed flag is cancelled.
class FlashFlag : public QObject
{
    Q_OBJECT
public:
    FlashFlag(Clock &clock, double seconds, QObject *parent = nullptr);
    ~FlashFlag() override;

    bool isRaised() const { return m_raised; }
    void raise();
    // Clears at once and cancels the wait.
    void clear();

signals:
    void changed(bool raised);

private:
    void cancelWait();
    void set(bool raised);
    Clock &m_clock;
    double m_seconds;
    bool m_raised = false;
    std::optional<Clock::TimerId> m_wait;
};

} // namespace tt
