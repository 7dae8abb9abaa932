#pragma once

#include <QStringList>

#include <optional>

namespace tt {

// Launch options of the application that the option parser of the lock server does not know.
// `arguments` is the whole argument vector, the program path included; flags are compared whole
// and case-sensitively.
namespace LaunchArguments {

QStringList fromArgv(int argc, char **argv);
bool has(const QStringList &arguments, const QString &flag);
// The element after the first `flag`; none when the flag is missing or last.
std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag);
// "--wait-for-pid PID": the previous instance a relaunch waits for; none unless a positive pid.
std::optional<qint64> waitForPid(const QStringList &arguments);
// The launcher's activation token: XDG_ACTIVATION_TOKEN (Wayland), else DESKTOP_STARTUP_ID (X11).
QString activationTokenFromEnvironment();

} // namespace LaunchArguments

} // namespace tt
