#pragma once

#include <QByteArray>
#include <QStringView>

class QWidget;

namespace tt {

// The X11 side of a launcher's activation: a desktop that starts the program again shows a busy
// cursor under the startup id it passed (DESKTOP_STARTUP_ID) until some window claims it. The
// running instance tags the window it brings forward with that id, so the window manager treats
// it as the launch's answer (focus, time stamp), and ends the launch feedback. Nothing happens
// on other platforms or with an empty id.
void claimX11Startup(QWidget *window, const QByteArray &startupId);

// Gives the launcher's token, which a second start passed on, to the window brought forward: on
// X11 (`platformName` "xcb") the window claims it as the startup id. Elsewhere it goes unused and
// the window is activated as the platform allows: Qt 6.4's Wayland plugin reads no
// XDG_ACTIVATION_TOKEN and takes a token only through its private API, and the environment may
// not be changed while other threads run (setenv racing getenv is unsafe in glibc).
void answerLaunch(QWidget *window, const QByteArray &activationToken, QStringView platformName);

// The startup-notification text that ends the launch `startupId` ("remove: ID=…", with blanks,
// quotes and backslashes escaped).
QByteArray x11StartupRemoveMessage(const QByteArray &startupId);

} // namespace tt
