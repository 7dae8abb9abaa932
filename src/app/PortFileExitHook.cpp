#include "app/PortFileExitHook.h"

#include "server/PortFile.h"

#include <QFile>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tt {

namespace {

std::atomic<std::uint16_t> g_port{0};
char g_path[4096] = {};

void atExit()
{
    PortFileExitHook::removeNow();
}

} // namespace

void PortFileExitHook::install(const QString &dataDir)
{
    static bool installed = false;
    const QByteArray path = QFile::encodeName(PortFile::path(dataDir));
    if (path.size() >= qsizetype(sizeof g_path))
        return;
    std::memcpy(g_path, path.constData(), size_t(path.size()) + 1);
    if (!installed)
        installed = std::atexit(atExit) == 0;
}

void PortFileExitHook::setPort(std::uint16_t port)
{
    g_port.store(port);
}

bool PortFileExitHook::removeNow()
{
    const std::uint16_t port = g_port.load();
    if (port == 0 || g_path[0] == '\0')
        return false;
    const int fd = ::open(g_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char content[16] = {};
    const ssize_t got = ::read(fd, content, sizeof content - 1);
    ::close(fd);
    const std::string expected = std::to_string(port) + "\n";
    if (got != ssize_t(expected.size()) || std::memcmp(content, expected.data(), expected.size()) != 0)
        return false;
    return ::unlink(g_path) == 0;
}

} // namespace tt
