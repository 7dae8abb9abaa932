#include "app/RelaunchWait.h"

#include "app/DataFolderLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <limits>

namespace tt {

RelaunchWait waitForPreviousInstance(qint64 pid, PreviousInstance &previous, int limitMs, int pollMs)
{
    for (;;) {
        if (!previous.isRunning(pid) && previous.tryTakeLock())
            return RelaunchWait::lockTaken;
        if (previous.elapsedMs() >= limitMs)
            return RelaunchWait::timedOut;
        previous.pause(pollMs);
    }
}

bool processIsRunning(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // The state follows the command name in parentheses, which may itself hold ") ".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

LivePreviousInstance::LivePreviousInstance(DataFolderLock &lock)
    : m_lock(lock), m_startMs(QDeadlineTimer::current().deadline())
{
}

bool LivePreviousInstance::isRunning(qint64 pid)
{
    return processIsRunning(pid);
}

bool LivePreviousInstance::tryTakeLock()
{
    return m_lock.tryAcquire() == DataFolderLock::Result::acquired;
}

void LivePreviousInstance::pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

qint64 LivePreviousInstance::elapsedMs() const
{
    return QDeadlineTimer::current().deadline() - m_startMs;
}

} // namespace tt
