#include "popover/FlashFlag.h"

#include "core/Clock.h"

namespace tt {

FlashFlag::FlashFlag(Clock &clock, double seconds, QObject *parent)
    : QObject(parent), m_clock(clock), m_seconds(seconds)
{
}

FlashFlag::~FlashFlag()
{
    *m_alive = false;
}

void FlashFlag::raise()
{
    set(true);
    m_clock.schedule(m_seconds, [this, alive = m_alive] {
        if (*alive)
            set(false);
    });
}

void FlashFlag::clear()
{
    set(false);
}

void FlashFlag::set(bool raised)
{
    if (raised == m_raised)
        return;
    m_raised = raised;
    emit changed(raised);
}

} // namespace tt
