#include "app/DataFolderClaim.h"

#include "app/DataFolderLock.h"
#include "app/DisplayProbe.h"
#include "app/InstanceSocket.h"
#include "app/LaunchArguments.h"
#include "app/RelaunchWait.h"
#include "core/LaunchOptions.h"
#include "core/Log.h"

#include <memory>

namespace tt {

namespace {

std::unique_ptr<DataFolderLock> &processLock()
{
    // Never destroyed before the process ends: the kernel lets go of the lock with the process.
    static auto *lock = new std::unique_ptr<DataFolderLock>();
    return *lock;
}

QString holderText(qint64 pid)
{
    return pid > 0 ? QStringLiteral("another TaviTrelvo (pid %1)").arg(pid)
                   : QStringLiteral("another TaviTrelvo process");
}

int handOver(const DataFolderLock &lock, const QString &dataDir)
{
    const QString inUse =
        QStringLiteral("data dir ") + dataDir + QStringLiteral(" is in use by ") + holderText(lock.holderPid());
    const std::optional<QString> socket = InstanceSocket::path(dataDir);
    const InstanceSocket::HandOver result =
        socket ? InstanceSocket::askToOpenMainWindow(*socket, LaunchArguments::activationTokenFromEnvironment())
               : InstanceSocket::HandOver::noListener;
    switch (result) {
    case InstanceSocket::HandOver::delivered:
        Log::info(inUse + QStringLiteral("; asked it to open its main window"));
        return 0;
    case InstanceSocket::HandOver::noAnswer:
        Log::info(inUse + QStringLiteral(", which does not answer (stopped or hung?); exiting"));
        return 1;
    case InstanceSocket::HandOver::folderInTheWay:
        Log::info(inUse + QStringLiteral(", which cannot be reached: ") + *socket +
                  QStringLiteral(" is a folder, not its socket; exiting"));
        return 1;
    case InstanceSocket::HandOver::noListener: break;
    }
    Log::info(inUse + QStringLiteral(", which has no window to open; exiting"));
    return 1;
}

} // namespace

std::optional<int> DataFolderClaim::claim(Mode mode, const QStringList &arguments, const LaunchOptions &options)
{
    auto lock = std::make_unique<DataFolderLock>(options.dataDir);
    if (const std::optional<qint64> previous = LaunchArguments::waitForPid(arguments)) {
        LivePreviousInstance live(*lock);
        if (waitForPreviousInstance(*previous, live) == RelaunchWait::timedOut)
            Log::info(
                QStringLiteral("pid %1 has not let go of data dir %2 in 10 s").arg(*previous).arg(options.dataDir));
    }
    switch (lock->tryAcquire()) {
    case DataFolderLock::Result::acquired: processLock() = std::move(lock); return std::nullopt;
    case DataFolderLock::Result::heldElsewhere:
        if (mode == Mode::application)
            return handOver(*lock, options.dataDir);
        Log::info(QStringLiteral("data dir ") + options.dataDir + QStringLiteral(" is in use by ") +
                  holderText(lock->holderPid()) + QStringLiteral("; exiting"));
        return 1;
    case DataFolderLock::Result::failed: break;
    }
    Log::info(QStringLiteral("cannot lock data dir ") + options.dataDir + QStringLiteral(": ") + lock->error() +
              QStringLiteral("; exiting"));
    return 1;
}

const DataFolderLock *DataFolderClaim::heldLock()
{
    return processLock().get();
}

bool runsHeadless(const LaunchOptions &options)
{
    if (options.headless)
        return true;
    if (const std::optional<QString> reason = unreachableDisplay()) {
        Log::info(*reason + QStringLiteral("; running headless"));
        return true;
    }
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return false;
    }
    Log::info(QStringLiteral("no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); running headless"));
    return true;
}

} // namespace tt
