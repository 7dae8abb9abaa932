#pragma once

#include <QDeadlineTimer>

class QThreadPool;

namespace tt {

// The thread pools of the background file work, one per kind of job, so a kind that blocks or
// runs long cannot hold the others up: a grant of a small file is hashed and snapshotted while
// copies of larger ones are still running.
namespace WorkPools {

// Snapshot captures of small files (their content hash, examining the file, the clone or copy):
// a lane of their own, so that a small file's grant never waits behind copies of larger ones.
QThreadPool &smallSnapshots();
// Snapshot captures of the other files, with the copies of those up to the large size.
QThreadPool &snapshots();
// Copies of large files, each of which can take seconds.
QThreadPool &largeCopies();
// Writes of the snapshot index: one thread, so writes land in the order they were started.
QThreadPool &indexWrites();
// Looks at folders a view asks about (does a project folder still exist?): a network mount that
// hangs holds one of these threads, never the main thread or the other pools.
QThreadPool &folderChecks();

// Waits until these pools and the global one are idle or `deadline` passes; true when idle.
bool waitForDone(QDeadlineTimer deadline);

} // namespace WorkPools

} // namespace tt
