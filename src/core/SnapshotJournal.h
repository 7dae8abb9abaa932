#pragma once

#include "core/SnapshotRecord.h"
#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>
#include <vector>

namespace tt {

// The journal beside "index.json": the changes to the records since the index was last written,
// one line each, appended before a grant is answered, so that a process killed at any moment
// keeps every snapshot it answered with. A line is a record's index text (a snapshot kept) or
// {"drop":"<id>"} (a record let go, so that reading its older line again cannot bring it back).
// The index writer folds the lines into the index and takes them out of the journal. Appends
// and folds may run on different threads at once.
class SnapshotJournal
{
public:
    static constexpr char fileName[] = "index.journal";

    struct Entry {
        std::optional<SnapshotRecord> added; // else `dropped` names the record let go
        QUuid dropped;
    };
    struct Read {
        std::vector<Entry> entries;
        bool missing = false;
        QString problem; // set for a journal that cannot be used: no entries then
    };

    explicit SnapshotJournal(const QString &directory);
    ~SnapshotJournal();
    SnapshotJournal(const SnapshotJournal &) = delete;
    SnapshotJournal &operator=(const SnapshotJournal &) = delete;

    QString path() const { return m_path; }

    // The journal's entries in order. A last line without its line feed (an append cut short) is
    // no entry and is cut off, so that the next append starts a line of its own; any other line
    // that is not an entry makes the journal damaged.
    Read read();
    // Sets a damaged journal aside (logged); the next append starts a new one.
    void setAside(const QString &problem);

    // Appends whole lines in one write; false when they could not all be written (then nothing
    // of them stays).
    bool append(const QByteArray &lines);
    // The journal's length now: what a fold up to here takes out.
    qint64 length() const;
    // Takes out the first `length` bytes (lines the index now holds) and keeps every line appended
    // since. False when the journal could not be changed: it is left whole, and reading lines
    // again that the index holds changes nothing.
    bool foldUpTo(qint64 length);

    static QByteArray addedLine(const QByteArray &recordText);
    static QByteArray droppedLine(const QUuid &id);

private:
    bool openLocked();

    QString m_directory;
    QString m_path;
    mutable std::mutex m_mutex; // guards the descriptor and the length
    UniqueFd m_fd;
    qint64 m_length = 0;
};

} // namespace tt
