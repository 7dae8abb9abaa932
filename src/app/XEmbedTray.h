#pragma once

namespace tt {

// Whether an XEmbed tray owns a screen's system-tray selection on the X display the application
// uses; false off X11. Asked of the X server directly: asking Qt would also make it settle its
// D-Bus tray answer for good (see StatusNotifierHostWatch).
bool xembedTrayPresent();

} // namespace tt
