#include "widgets/TickTimer.h"

namespace tt {

TickTimer::TickTimer(Clock &clock, double interval, QObject *parent)
    : QObject(parent), m_clock(clock), m_interval(interval), m_now(clock.now())
{
}

TickTimer::~TickTimer()
{
    stop();
}

void TickTimer::start()
{
    if (m_timer)
        return;
    m_now = m_clock.now();
    scheduleNext();
}

void TickTimer::stop()
{
    if (m_timer) {
        m_clock.cancel(*m_timer);
        m_timer.reset();
    }
}

void TickTimer::resetNow()
{
    m_now = m_clock.now();
}

void TickTimer::scheduleNext()
{
    m_timer = m_clock.schedule(m_interval, [this] {
        m_timer.reset();
        m_now = m_clock.now();
        scheduleNext();
        emit ticked();
    });
}

} // namespace tt
