#pragma once

#include "core/ActivityEvent.h"
#include "widgets/Theme.h"

#include <QDateTime>

namespace tt {

// The label (the kind's raw value, never localised) and colour of each activity kind, shared by
// the live feed, the overview and the activity pane.
QString activityKindLabel(ActivityEvent::Kind kind);
ColorRole activityKindColor(ActivityEvent::Kind kind);
// Whether a line of this kind names its file: every kind but trip and reset, which concern the
// whole engine rather than one file.
bool activityNamesFile(ActivityEvent::Kind kind);
// An event's time as the feed, the overview and the activity pane show it: "HH:mm:ss" in the
// local time zone, 24-hour clock, whatever the interface language.
QString activityTimeText(const QDateTime &at);

} // namespace tt
