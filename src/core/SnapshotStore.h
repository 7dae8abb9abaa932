#pragma once

#include "core/CaptureJobs.h"
#include "core/FileError.h"
#include "core/SnapshotIndex.h"
#include "core/SnapshotRecord.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tt {

// The outcome of a rewind: no value on success, else the error to report to the user.
using RewindResult = std::optional<FileError>;

// The collection of snapshots in one folder: captures files (reflink clone or copy), keeps
// the records newest first (SnapshotIndex: "index.json" and its journal), prunes to the newest
// 100 and rewinds a record onto the live file. Lives on the main thread; file work runs on
// background pools (CaptureJobs) and its result is applied back on the main thread, so
// `records` and `lastError` only ever change there. Never block the main thread on a returned
// future: it finishes from the event loop.
class SnapshotStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRecords = SnapshotIndex::maxRecords;
    static constexpr int recentCount = 10;
    // Files larger than this are not captured, unless told otherwise (setSizeLimit).
    static constexpr qint64 defaultSizeLimit = qint64(1) << 30;
    // A copy (a clone costs no room) is not made when it would leave less free space than this,
    // counting the copies in flight.
    static constexpr qint64 keepFreeBytes = CaptureJobs::keepFreeBytes;
    // Copies of files above this size wait for a pool of their own.
    static constexpr qint64 largeCopyBytes = CaptureJobs::largeCopyBytes;

    // Creates `directory` (mode 0700, also when it exists; failures ignored) and loads its index
    // with the journal beside it. An index or journal that cannot be used is set aside as
    // "index.json.damaged-<stamp>" or "index.journal.damaged-<stamp>" and logged. Once both
    // loaded, copies and temporaries that no record names and that are more than an hour old are
    // removed (leftovers of a crash).
    explicit SnapshotStore(const QString &directory, QObject *parent = nullptr);
    ~SnapshotStore() override;

    QString directory() const { return m_directory; }
    // Newest first.
    const QList<SnapshotRecord> &records() const { return m_index.records(); }
    // The first ten records.
    QList<SnapshotRecord> recent() const;
    // The text of the last failed capture; cleared only by a successful rewind.
    std::optional<QString> lastError() const { return m_lastError; }

    // Captures of files larger than `bytes` fail with "File too large" (negative: no limit).
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }
    qint64 sizeLimit() const { return m_sizeLimit; }

    // Snapshots the regular file at `path`; a final symbolic link is not followed (the path is a
    // resolved lock key: a link there now was swapped in, and fails the capture). The future
    // finishes on the main thread after the record was inserted, pruned and saved; it holds no
    // record when nothing was captured (missing path, not a regular file, a file of a pseudo
    // file system such as /proc or /sys, a failure: see lastError). It is cancelled when the
    // store is destroyed first.
    QFuture<std::optional<SnapshotRecord>> capture(const QString &path, const QString &agent);

    // Decides, from the content hash of a file just granted, whether its snapshot is kept.
    using Admit = std::function<bool(const QString &hash)>;
    using Captured = std::function<void(const std::optional<SnapshotRecord> &)>;
    // The snapshot of a grant: the content hash (ContentHasher::hash) and the copy are made in
    // one background job. `admit` runs on the main thread with the hash before anything is
    // recorded; when it returns false the copy is deleted, nothing is recorded or reported and
    // `captured` is not called. Otherwise `captured` runs as soon as the record is in `records`
    // and the journal (no record as for capture()); the index is written after it, in the
    // background, in order. Small files are captured on a lane of their own.
    // A path that does not exist takes no job: both run before this returns. Neither runs once
    // the store is gone.
    void captureChecked(const QString &path, const QString &agent, Admit admit, Captured captured);

    // Puts the record's copy back at its originalPath, after a "before-rewind" capture of the
    // live file. The future finishes on the main thread with the error, if any: ENOENT with
    // the snapshot's path when its copy is gone (nothing captured then).
    QFuture<RewindResult> rewind(const SnapshotRecord &record);

    // Replaces `records` with the index on disk and its journal (records whose copy vanished
    // dropped); an unreadable or malformed index gives no records of its own. Does not rewrite
    // the index, but folds a journal with lines into it in the background.
    void load();
    // Writes `records` to "index.json" atomically, after any write in the background; failures
    // are ignored.
    void save() const;
    // Deletes the copies of the records beyond the newest 100 (only files directly inside the
    // folder) and drops those records.
    void prune();

    // The local-time stamp that begins a snapshot file name: "yyyyMMdd-HHmmss-SSS".
    static QString fileStamp(const QDateTime &date);
    // The snapshot file name: stamp, "-", first 8 characters of the id, "-", file name.
    static QString fileName(const QDateTime &date, const QUuid &id, const QString &originalPath);

signals:
    void recordsChanged();
    void lastErrorChanged();

private:
    using Done = std::function<void(const std::optional<SnapshotRecord> &)>;
    // The capture itself; `done` runs on the main thread after the result was applied, never
    // once the store is gone.
    void startCapture(const QString &path, const QString &agent, Done done);
    // `reportFirst`: `done` hears of a record before the index is written, else after.
    void finishCapture(const QString &path, const CaptureJobs::Outcome &outcome, const Done &done,
                       bool reportFirst = false);
    // Makes a deferred copy on its lane, then finishes the capture.
    void copyThenFinish(const QString &path, const CaptureJobs::DeferredCopy &deferred, Done done, bool reportFirst);
    CaptureJobs::Request request(const QString &path, const QString &agent, CaptureJobs::Lane lane) const;
    void setLastError(std::optional<QString> text);

    QString m_directory;
    SnapshotIndex m_index;
    std::optional<QString> m_lastError;
    qint64 m_sizeLimit = defaultSizeLimit;
};

} // namespace tt
