#include "render/InertPlatform.h"

#include <fcntl.h>
#include <unistd.h>

namespace tt::UIRender {

PowerInhibitor::Result InertInhibitor::inhibit(const QString &)
{
    ++m_inhibitions;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {-1, QStringLiteral("render: /dev/null cannot be opened")};
    return {fd, {}};
}

void InertInhibitor::release(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

NoProcesses::NoProcesses(const QString &emptyFolder) : ProcSource(emptyFolder, ::getuid(), ::getpid())
{
}

bool NoProcesses::signalIfSame(std::int32_t, int, std::optional<qint64>, const QString &) const
{
    ++m_signalAttempts;
    return false;
}

AppModel::Platform inertPlatform(const QString &root)
{
    AppModel::Platform platform;
    platform.processes = std::make_shared<const NoProcesses>(root + QStringLiteral("/no-processes"));
    platform.power = std::make_shared<InertInhibitor>();
    platform.notifications = std::make_shared<SilentNotifications>();
    return platform;
}

} // namespace tt::UIRender
