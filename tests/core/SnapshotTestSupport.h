#pragma once

// Helpers of the snapshot suites that watch the background pools: letting them finish, and
// holding the index writer so writes queue behind it.

#include "common/WaitUntil.h"
#include "core/SnapshotRecord.h"
#include "core/WorkPools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QSemaphore>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace tt::test {

// Until every pool is idle and what their jobs posted has been handled.
inline void settle()
{
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(tt::WorkPools::waitForDone(QDeadlineTimer(10000)));
        QCoreApplication::processEvents();
    }
}

inline QStringList idsOf(const QList<SnapshotRecord> &records)
{
    QStringList ids;
    for (const SnapshotRecord &record : records)
        ids << record.id.toString();
    return ids;
}

// Holds the one index-writing thread until released, so writes queue behind it: the folder then
// shows what a kill of the process would leave.
class HeldIndexWriter
{
public:
    HeldIndexWriter()
    {
        m_job = QtConcurrent::run(&tt::WorkPools::indexWrites(), [this] {
            m_started.release();
            m_release.acquire();
        });
        EXPECT_TRUE(m_started.tryAcquire(1, 5000));
    }
    ~HeldIndexWriter() { release(); }
    HeldIndexWriter(const HeldIndexWriter &) = delete;
    HeldIndexWriter &operator=(const HeldIndexWriter &) = delete;
    void release()
    {
        if (m_held) {
            m_held = false;
            m_release.release();
            m_job.waitForFinished();
        }
    }

private:
    QSemaphore m_started;
    QSemaphore m_release;
    QFuture<void> m_job;
    bool m_held = true;
};

} // namespace tt::test
