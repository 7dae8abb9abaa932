#pragma once

#include <QByteArray>

class QWidget;

namespace tt {

// The X11 side of a launcher's activation: a desktop that starts the program again shows a busy
// cursor under the startup id it passed (DESKTOP_STARTUP_ID) until some window claims it. The
// running instance tags the window it brings forward with that id, so the window manager treats
// it as the launch's answer (focus, time stamp), and ends the launch feedback. Nothing happens
// on other platforms or with an empty id.
void claimX11Startup(QWidget *window, const QByteArray &startupId);

// The startup-notification text that ends the launch `startupId` ("remove: ID=…", with blanks,
// quotes and backslashes escaped).
QByteArray x11StartupRemoveMessage(const QByteArray &startupId);

} // namespace tt
