#pragma once

#include "core/SnapshotJournal.h"
#include "core/SnapshotRecord.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tt {

// The records of a snapshot folder, newest first, and how they reach the disk: every change goes
// into the journal at once, and a single writer, off the main thread, rewrites "index.json" with
// the newest records and folds the journal into it. Copies of records let go are deleted once
// the index no longer names them. Lives on the main thread.
class SnapshotIndex : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRecords = 100;
    static constexpr char fileName[] = "index.json";

    explicit SnapshotIndex(const QString &directory);
    // Lets a write in progress finish, then writes what is still due.
    ~SnapshotIndex() override;

    const QList<SnapshotRecord> &records() const { return m_records; }

    // Replaces the records with the index on disk and the journal read over it, dropping those
    // whose copy vanished; true when they changed. A damaged index or journal is set aside
    // (logged) and the other one used. The index is not rewritten here, but a journal with lines
    // is folded into it by a write in the background.
    bool load();
    // True when the last load read an index and the journal, if any: only then does every copy
    // of the folder that a record names show in `records`.
    bool loadedWhole() const { return m_loadedWhole; }
    // Removes copies and temporaries of ours that no record names and that are more than an hour
    // old (left by a crash).
    void removeLeftovers();

    // Puts `record` first and lets go of those beyond the newest 100, in the journal before it
    // returns: from then on no kill of the process loses it. The index is not written here.
    void insert(const SnapshotRecord &record);
    // Lets go of the records beyond the newest 100; true when any went. Their copies are deleted
    // at once.
    bool prune();

    // Writes the index in the background, after any write in progress.
    void requestSave();
    // The same, then runs `afterSaved` on the main thread.
    void saveThen(std::function<void()> afterSaved);
    // Writes the index now, after any write in the background; failures are ignored.
    void save() const;

    // A rewind restores from this copy: should its record be let go meanwhile, the copy stays
    // until released (once per hold).
    void holdCopy(const QString &path);
    void releaseCopy(const QString &path);

private:
    // Drops the records beyond the newest 100 and lists their copies for deletion after the next
    // index write (those held, once released); the ids dropped.
    std::vector<QUuid> dropOldest();
    void journalDrops(const std::vector<QUuid> &dropped, QByteArray lines = {});
    void deleteDropped();
    void startSave();
    // True for a path directly inside the folder, other than the store's own files.
    bool isOwnCopy(const QString &path) const;
    // The index text of `records`, each record's text encoded once and kept; none when a record
    // cannot be written as JSON.
    std::optional<QByteArray> indexText() const;
    std::optional<QByteArray> recordText(const SnapshotRecord &record) const;

    QString m_directory;
    std::shared_ptr<SnapshotJournal> m_journal; // shared with the write in progress
    QList<SnapshotRecord> m_records;
    bool m_loadedWhole = false;
    bool m_writing = false;    // an index write is in progress (its handler has not run yet)
    bool m_saveWanted = false; // `records` changed since the last write was started
    mutable QFuture<void> m_saveRunning;
    std::vector<std::function<void()>> m_afterSave;
    // Copies of dropped records, deleted once the index no longer names them.
    QStringList m_droppedCopies;
    struct EncodedRecord {
        SnapshotRecord record;
        QByteArray text;
    };
    mutable QHash<QUuid, EncodedRecord> m_encoded;
    // Copies a rewind is restoring from (one entry per hold), and those among them let go.
    QStringList m_held;
    QStringList m_droppedWhileHeld;
};

} // namespace tt
