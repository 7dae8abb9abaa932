#pragma once

#include <QString>

namespace tt {

class TrelvoEngine;
class ProcessMonitor;

// The one-word summary every status display shows.
enum class TrelvoPhase { idle, armed, queuing, tripped };

// Tripped, else queuing, else armed while agents run or a file is locked, else idle.
TrelvoPhase derivePhase(const TrelvoEngine &engine, const ProcessMonitor &monitor);

// "Armed" (idle and armed), "Queuing Conflict", "Trelvo Deployed", localised.
QString title(TrelvoPhase phase);

} // namespace tt
