#include "server/TrelvoPhase.h"

#include "agents/ProcessMonitor.h"
#include "core/Localization.h"
#include "core/TrelvoEngine.h"

namespace tt {

TrelvoPhase derivePhase(const TrelvoEngine &engine, const ProcessMonitor &monitor)
{
    if (engine.isTripped())
        return TrelvoPhase::tripped;
    if (engine.isQueuing())
        return TrelvoPhase::queuing;
    // Locks held by agents the monitor cannot see still count as protection at work.
    if (!monitor.agents().isEmpty() || !engine.locks().isEmpty())
        return TrelvoPhase::armed;
    return TrelvoPhase::idle;
}

QString title(TrelvoPhase phase)
{
    switch (phase) {
    case TrelvoPhase::idle:
    case TrelvoPhase::armed:
        return L("Armed");
    case TrelvoPhase::queuing:
        return L("Queuing Conflict");
    case TrelvoPhase::tripped:
        return L("Trelvo Deployed");
    }
    return {};
}

} // namespace tt
