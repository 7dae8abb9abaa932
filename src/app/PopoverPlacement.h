#pragma once

#include <QRect>
#include <QSize>

namespace tt {

// Where the popover goes: centred under the tray icon (over it when the icon sits in the lower
// half of its screen), kept inside the screen's available area. `anchor` is the icon's geometry,
// or a 1×1 rectangle at the cursor; `wanted` the popover's size for its content.
QRect popoverGeometry(const QRect &anchor, QSize wanted, const QRect &available);

} // namespace tt
