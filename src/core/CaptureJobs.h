#pragma once

#include "core/CopyFloor.h"
#include "core/FileError.h"
#include "core/SnapshotRecord.h"

#include <QString>
#include <QUuid>

#include <sys/stat.h>

#include <memory>
#include <variant>

class QThreadPool;

namespace tt {

// The file work of a snapshot, run off the main thread: what may be captured (the size limit,
// no pseudo files, no link swapped in), the free space copies must leave (one floor for every
// copy of the process), and the pool a job runs on by the size of its file (lanes): a small
// file's capture never waits behind copies of larger ones, and a large copy waits for a pool of
// its own.
namespace CaptureJobs {

// Files up to this size are captured on a lane of their own.
inline constexpr qint64 smallFileBytes = qint64(1) << 20;
// Copies of files above this size wait for the large-copy pool.
inline constexpr qint64 largeCopyBytes = qint64(64) << 20;
// A copy (a clone costs no room) is not made when it would leave less free space than this.
inline constexpr qint64 keepFreeBytes = qint64(1) << 30;

enum class Lane { small, medium, large };
QThreadPool &pool(Lane lane);
// The lane a capture starts on, from what lstat(2) found at the path.
Lane laneFor(const struct stat &link);

// The free-space floor that every snapshot copy of the process counts against.
CopyFloor &floor();

// A source file opened for a capture; closed when the last holder lets go.
struct OpenedSource {
    int fd = -1;
    struct stat info {
    };
    OpenedSource() = default;
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;
    ~OpenedSource();
};

// A copy too large for the lane that examined the file: it is made on `lane`.
struct DeferredCopy {
    std::shared_ptr<OpenedSource> source;
    SnapshotRecord record; // all but isClone and date
    Lane lane = Lane::large;
};

// What a capture made: nothing to capture, a failure, a record, or a copy still to make.
using Outcome = std::variant<std::monostate, FileError, SnapshotRecord, DeferredCopy>;

struct Request {
    QString directory; // the snapshot folder
    QUuid id;          // the new record's
    QString path;      // the file, a resolved lock key
    QString agent;
    qint64 sizeLimit = -1;   // negative: none
    Lane lane = Lane::small; // where the job runs
};

// Opens what the path names now without following a final symbolic link (one swapped in after
// the lock was granted fails the capture) and copies it into the folder, unless its copy belongs
// on a later lane. Nothing for a missing path, what is not a regular file, and files of pseudo
// file systems (/proc, /sys, ...); a failure over the size limit.
Outcome capture(const Request &request);

// The content hash and the capture of a grant. A regular file is opened once for both, so the
// hash is that of the very file copied; anything else is hashed by its path.
struct Checked {
    QString hash;
    Outcome capture;
};
Checked hashAndCapture(const Request &request);

// Makes a copy deferred to its lane.
Outcome copy(const DeferredCopy &deferred);

} // namespace CaptureJobs

} // namespace tt
