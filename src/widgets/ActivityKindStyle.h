#pragma once

#include "core/ActivityEvent.h"
#include "widgets/Theme.h"

namespace tt {

// The label (the kind's raw value, never localised) and colour of each activity kind, shared by
// the live feed, the overview and the activity pane.
QString activityKindLabel(ActivityEvent::Kind kind);
ColorRole activityKindColor(ActivityEvent::Kind kind);

} // namespace tt
