#include "app/LostDisplayExit.h"

#include "app/ProcessSetup.h"
#include "core/FileCloner.h"
#include "core/WorkPools.h"
#include "server/PortFile.h"

#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace tt {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::uint16_t> g_port{0};
char g_path[4096] = {};
pthread_t g_mainThread;
// Never destroyed: the hook may run after static destructors of objects made later.
std::function<void()> *g_shutdown = nullptr;

void atExit()
{
    if (g_armed.load())
        LostDisplayExit::runNow();
}

} // namespace

void LostDisplayExit::arm(const QString &dataDir, std::function<void()> shutdown)
{
    static bool registered = false;
    const QByteArray path = QFile::encodeName(PortFile::path(dataDir));
    if (path.size() < qsizetype(sizeof g_path))
        std::memcpy(g_path, path.constData(), size_t(path.size()) + 1);
    if (!g_shutdown)
        g_shutdown = new std::function<void()>();
    *g_shutdown = std::move(shutdown);
    g_mainThread = ::pthread_self();
    if (!registered) {
        // Static objects made before the hook is registered are destroyed after it has run: the
        // pools must exist now, so their waits come after the bounded one.
        WorkPools::snapshots();
        WorkPools::largeCopies();
        WorkPools::indexWrites();
        QThreadPool::globalInstance();
        registered = std::atexit(atExit) == 0;
    }
    g_armed.store(true);
}

void LostDisplayExit::setPort(std::uint16_t port)
{
    g_port.store(port);
}

void LostDisplayExit::disarm()
{
    g_armed.store(false);
    g_port.store(0);
}

void LostDisplayExit::runNow()
{
    g_armed.store(false);
    if (g_shutdown && *g_shutdown && ::pthread_equal(::pthread_self(), g_mainThread))
        (*g_shutdown)();
    else
        removePortFile();
    g_port.store(0);
    // The same bound as every stop, but nothing is delivered from inside exit(): destructors that
    // ran before this hook may have taken fonts and widgets' caches along.
    FileCloner::stopCopies();
    if (!WorkPools::waitForDone(QDeadlineTimer(backgroundWorkLimitMs))) {
        std::fflush(nullptr);
        ::_exit(EXIT_FAILURE);
    }
}

bool LostDisplayExit::removePortFile()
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
