#include "app/LaunchArguments.h"

#include "core/NumberText.h"

#include <limits>

namespace tt {

QStringList LaunchArguments::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool LaunchArguments::has(const QStringList &arguments, const QString &flag)
{
    return arguments.contains(flag);
}

std::optional<QString> LaunchArguments::valueAfter(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

std::optional<qint64> LaunchArguments::waitForPid(const QStringList &arguments)
{
    const std::optional<QString> value = valueAfter(arguments, QStringLiteral("--wait-for-pid"));
    if (!value)
        return std::nullopt;
    const std::optional<quint64> pid = parseUnsigned(*value, std::numeric_limits<qint64>::max());
    if (!pid || *pid == 0)
        return std::nullopt;
    return qint64(*pid);
}

QString LaunchArguments::activationTokenFromEnvironment()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

} // namespace tt
