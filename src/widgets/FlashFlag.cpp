#include "widgets/FlashFlag.h"

#include <utility>

namespace tt {

FlashFlag::FlashFlag(Clock &clock, double seconds, QObject *parent)
    : QObject(parent), m_clock(clock), m_seconds(seconds)
{
}

FlashFlag::~FlashFlag()
{
    cancelWait();
}

void FlashFlag::raise()
{
    cancelWait();
    m_wait = m_clock.schedule(m_seconds, [this] {
        m_wait.reset();
        set(false);
    });
    set(true);
}

void FlashFlag::clear()
{
    cancelWait();
    set(false);
}

void FlashFlag::cancelWait()
{
    if (m_wait)
        m_clock.cancel(*std::exchange(m_wait, std::nullopt));
}

void FlashFlag::set(bool raised)
{
    if (raised == m_raised)
        return;
    m_raised = raised;
    emit changed(raised);
}

} // namespace tt
