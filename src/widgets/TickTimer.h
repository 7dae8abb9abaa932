#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace tt {

// A periodic tick on the controller's clock that runs only while started (the views start it
// while they are visible and have rows to advance). now() is the time of the start or of the
// last tick: the rows between two ticks all show the same moment.
class TickTimer : public QObject
{
    Q_OBJECT
public:
    TickTimer(Clock &clock, double interval, QObject *parent = nullptr);
    ~TickTimer() override;

    // Starts from this moment (the timeline begins now); does nothing while running.
    void start();
    void stop();
    bool isRunning() const { return m_timer.has_value(); }
    QDateTime now() const { return m_now; }
    // Takes the clock's time as now without ticking (a timeline that begins while stopped).
    void resetNow();

signals:
    void ticked();

private:
    void scheduleNext();
    Clock &m_clock;
    double m_interval;
    std::optional<Clock::TimerId> m_timer;
    QDateTime m_now;
};

} // namespace tt
