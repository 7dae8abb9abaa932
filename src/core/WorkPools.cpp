#include "core/WorkPools.h"

#include <QThreadPool>

#include <initializer_list>

namespace tt::WorkPools {

namespace {

QThreadPool &pool(QThreadPool &instance, int threads)
{
    if (instance.maxThreadCount() != threads)
        instance.setMaxThreadCount(threads);
    return instance;
}

} // namespace

QThreadPool &smallSnapshots()
{
    static QThreadPool instance;
    return pool(instance, 4);
}

QThreadPool &snapshots()
{
    static QThreadPool instance;
    return pool(instance, 4);
}

QThreadPool &largeCopies()
{
    static QThreadPool instance;
    return pool(instance, 2);
}

QThreadPool &indexWrites()
{
    static QThreadPool instance;
    return pool(instance, 1);
}

QThreadPool &folderChecks()
{
    static QThreadPool instance;
    return pool(instance, 2);
}

bool waitForDone(QDeadlineTimer deadline)
{
    for (QThreadPool *each : {&smallSnapshots(), &snapshots(), &largeCopies(), &indexWrites(), &folderChecks(),
                              QThreadPool::globalInstance()}) {
        const qint64 left = deadline.remainingTime();
        if (!each->waitForDone(left < 0 ? -1 : int(left)))
            return false;
    }
    return true;
}

} // namespace tt::WorkPools
