#pragma once

#include "core/FileCloner.h"
#include "core/SnapshotRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tt {

// The outcome of a rewind: no value on success, else the error to report to the user.
using RewindResult = std::optional<FileError>;

// The collection of snapshots in one folder: captures files (reflink clone or copy), keeps
// the records newest first in "index.json", prunes to the newest 100 and rewinds a record
// onto the live file. Lives on the main thread; file work runs on background pools and its
// result is applied back on the main thread, so `records` and `lastError` only ever change
// there. Never block the main thread on a returned future: it finishes from the event
// loop.
class SnapshotStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRecords = 100;
    static constexpr int recentCount = 10;
    // Files larger than this are not captured, unless told otherwise (setSizeLimit).
    static constexpr qint64 defaultSizeLimit = qint64(1) << 30;
    // A copy (a clone costs no room) is not made when it would leave less free space than this.
    static constexpr qint64 keepFreeBytes = qint64(1) << 30;
    // Copies of files above this size wait for a pool of their own.
    static constexpr qint64 largeCopyBytes = qint64(64) << 20;

    // Creates `directory` (mode 0700, also when it exists; failures ignored) and loads its index.
    // An index that cannot be used is set aside as "index.json.damaged-<stamp>" and logged.
    // Once the index loaded, copies and index temporaries that no record names and that are
    // more than an hour old are removed (leftovers of a crash).
    explicit SnapshotStore(const QString &directory, QObject *parent = nullptr);
    ~SnapshotStore() override;

    QString directory() const { return m_directory; }
    // Newest first.
    const QList<SnapshotRecord> &records() const { return m_records; }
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
    // (no record as for capture()); the index is written after it, in the background, in order.
    // A path that does not exist takes no job: both run before this returns. Neither runs once
    // the store is gone.
    void captureChecked(const QString &path, const QString &agent, Admit admit, Captured captured);

    // Puts the record's copy back at its originalPath, after a "before-rewind" capture of the
    // live file. The future finishes on the main thread with the error, if any: ENOENT with
    // the snapshot's path when its copy is gone (nothing captured then).
    QFuture<RewindResult> rewind(const SnapshotRecord &record);

    // Replaces `records` with the index on disk (records whose copy vanished dropped); an
    // unreadable or malformed index gives no records. Does not rewrite the index.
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
    // The capture itself; `done` runs on the main thread after the result was applied, never
    // once the store is gone.
    void startCapture(const QString &path, const QString &agent,
                      std::function<void(const std::optional<SnapshotRecord> &)> done);
    // `reportFirst`: `done` hears of a record before the index is written, else after.
    void finishCapture(const QString &path, const FileError *error, const SnapshotRecord *record,
                       const std::function<void(const std::optional<SnapshotRecord> &)> &done,
                       bool reportFirst = false);
    void setIndexAside(const QString &problem);
    void removeLeftovers();
    // True for a path directly inside the folder, other than the index.
    bool isOwnCopy(const QString &path) const;
    // Drops the records beyond the newest 100 and lists their copies for deletion after the next
    // index write (those of a rewind in progress once it is done); true when any went.
    bool dropOldest();
    void deleteDropped();
    void finishRestoring(const QString &snapshotPath);
    void setLastError(std::optional<QString> text);
    // Writes the index on the thread pool and then runs `afterSaved` on the main thread.
    void saveThen(std::function<void()> afterSaved);
    // Writes the index on the thread pool, after any write in progress.
    void requestSave();
    void startSave();
    // The index text of `records`, each record's text encoded once and kept; none when a record
    // cannot be written as JSON.
    std::optional<QByteArray> indexText() const;

    QString m_directory;
    QList<SnapshotRecord> m_records;
    std::optional<QString> m_lastError;
    qint64 m_sizeLimit = defaultSizeLimit;
    bool m_indexLoaded = false; // an index file was read and decoded at the last load
    bool m_writing = false;     // an index write is in progress (its handler has not run yet)
    bool m_saveWanted = false;  // `records` changed since the last write was started
    mutable QFuture<void> m_saveRunning;
    std::vector<std::function<void()>> m_afterSave;
    // Copies of dropped records, deleted once the index no longer names them.
    QStringList m_droppedCopies;
    struct EncodedRecord {
        SnapshotRecord record;
        QByteArray text;
    };
    mutable QHash<QUuid, EncodedRecord> m_encoded;
    // Snapshot files a rewind is restoring from (one entry per rewind): a prune meanwhile drops
    // their records but leaves the files until the restore is done.
    QStringList m_restoring;
    QStringList m_prunedWhileRestoring;
};

} // namespace tt
