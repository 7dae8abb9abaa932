#include "core/SnapshotIndex.h"

#include "core/Json.h"
#include "core/SnapshotFolderFiles.h"
#include "core/SnapshotRecordJson.h"
#include "core/WhenFinished.h"
#include "core/WorkPools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <utility>

namespace tt {

namespace {

// What reading the index gave: its records, no index at all, or why it cannot be used.
struct IndexRead {
    QList<SnapshotRecord> records;
    bool missing = false;
    QString problem; // empty when the index was read
};

// An index of a hundred records is some 30 KB; anything far larger is not one of ours.
constexpr qint64 maxIndexBytes = 16 << 20;

IndexRead readIndex(const QString &path)
{
    IndexRead read;
    const SnapshotFolderFiles::Read file = SnapshotFolderFiles::read(path, maxIndexBytes, QStringLiteral("an index"));
    read.missing = file.missing;
    read.problem = file.problem;
    if (read.missing || !read.problem.isEmpty())
        return read;
    const Json index =
        Json::parse(file.content.constData(), file.content.constData() + file.content.size(), nullptr, false);
    if (!index.is_array()) {
        read.problem = QStringLiteral("damaged index");
        return read;
    }
    for (const Json &object : index) {
        auto record = SnapshotRecordJson::decode(object);
        if (!record) {
            read.records.clear();
            read.problem = QStringLiteral("damaged index");
            return read;
        }
        read.records.append(std::move(*record));
    }
    return read;
}

bool pathExists(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

void deleteCopies(const QStringList &paths)
{
    for (const QString &path : paths)
        ::unlink(QFile::encodeName(path).constData()); // failures ignored
}

// Replaces the index with `text`, then takes the first `folded` bytes of the journal out: the
// lines the text holds. A crash between the two leaves lines the index holds in the journal,
// which reading again changes nothing. No fsync: a kill of the process loses nothing the page
// cache holds, and a sync per write would cost more than the copy it records.
void writeAndFold(const QString &directory, SnapshotJournal &journal, const std::optional<QByteArray> &text,
                  qint64 folded)
{
    if (text &&
        SnapshotFolderFiles::replace(directory, QStringLiteral(".index.json-"),
                                     directory + QLatin1Char('/') + QLatin1String(SnapshotIndex::fileName), *text))
        journal.foldUpTo(folded);
}

} // namespace

SnapshotIndex::SnapshotIndex(const QString &directory)
    : m_directory(directory), m_journal(std::make_shared<SnapshotJournal>(directory))
{
}

SnapshotIndex::~SnapshotIndex()
{
    // Let a running write finish so it leaves no temporary file behind; records added since it
    // started are written now, as a grant may have been answered with them already.
    m_saveRunning.waitForFinished();
    if (m_saveWanted || m_journal->length() > 0)
        writeAndFold(m_directory, *m_journal, indexText(), m_journal->length());
    deleteDropped();
}

bool SnapshotIndex::load()
{
    const IndexRead index = readIndex(m_directory + QLatin1Char('/') + QLatin1String(fileName));
    if (!index.problem.isEmpty())
        SnapshotFolderFiles::setAside(m_directory + QLatin1Char('/') + QLatin1String(fileName), index.problem);
    const SnapshotJournal::Read journal = m_journal->read();
    if (!journal.problem.isEmpty())
        m_journal->setAside(journal.problem);
    m_loadedWhole = index.problem.isEmpty() && !index.missing && journal.problem.isEmpty();

    // The journal holds what happened after the index was written, and may repeat some of what
    // it holds (a crash before the journal was folded): a record already there stays where it is.
    QList<SnapshotRecord> loaded = index.records;
    QSet<QUuid> ids;
    for (const SnapshotRecord &record : loaded)
        ids.insert(record.id);
    for (const SnapshotJournal::Entry &entry : journal.entries) {
        if (entry.added) {
            if (!ids.contains(entry.added->id)) {
                ids.insert(entry.added->id);
                loaded.prepend(*entry.added);
            }
        } else if (ids.remove(entry.dropped)) {
            loaded.removeIf([&](const SnapshotRecord &record) { return record.id == entry.dropped; });
        }
    }
    loaded.removeIf([](const SnapshotRecord &record) { return !pathExists(record.snapshotPath); });
    const bool changed = loaded != m_records;
    m_records = std::move(loaded);
    if (m_journal->length() > 0)
        requestSave();
    return changed;
}

void SnapshotIndex::removeLeftovers()
{
    // A crash can leave temporaries and copies that no record names. Only what the store itself
    // names that way goes, and only once an hour old, so a capture of another process on the
    // same folder is never taken from under it.
    static const QRegularExpression ours(QStringLiteral(
        R"(^(\.index\.json-[0-9A-Fa-f-]{36}|\.index\.journal-[0-9A-Fa-f-]{36}|\d{8}-\d{6}-\d{3}-[0-9A-F]{8}-.+)$)"));
    QSet<QString> named;
    for (const SnapshotRecord &record : m_records)
        named.insert(record.snapshotPath);
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const QStringList entries = QDir(m_directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        const QString path = m_directory + QLatin1Char('/') + name;
        if (!ours.match(name).hasMatch() || named.contains(path))
            continue;
        struct stat info {
        };
        const QByteArray native = QFile::encodeName(path);
        if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < hourAgo)
            ::unlink(native.constData());
    }
}

void SnapshotIndex::insert(const SnapshotRecord &record)
{
    m_records.prepend(record);
    const std::optional<QByteArray> text = recordText(record);
    journalDrops(dropOldest(), text ? SnapshotJournal::addedLine(*text) : QByteArray());
}

bool SnapshotIndex::prune()
{
    const std::vector<QUuid> dropped = dropOldest();
    if (dropped.empty())
        return false;
    journalDrops(dropped);
    deleteDropped();
    return true;
}

void SnapshotIndex::journalDrops(const std::vector<QUuid> &dropped, QByteArray lines)
{
    for (const QUuid &id : dropped)
        lines += SnapshotJournal::droppedLine(id);
    // One write for the change: a kill keeps all of it or, at worst, a last line cut short.
    if (!lines.isEmpty())
        m_journal->append(lines);
}

std::vector<QUuid> SnapshotIndex::dropOldest()
{
    std::vector<QUuid> dropped;
    if (m_records.size() <= maxRecords)
        return dropped;
    for (qsizetype i = maxRecords; i < m_records.size(); ++i) {
        dropped.push_back(m_records[i].id);
        const QString &path = m_records[i].snapshotPath;
        if (!isOwnCopy(path))
            continue; // an index can name anything: only the folder's own files are deleted
        if (m_held.contains(path))
            m_droppedWhileHeld.append(path);
        else
            m_droppedCopies.append(path);
    }
    m_records.resize(maxRecords);
    return dropped;
}

void SnapshotIndex::deleteDropped()
{
    deleteCopies(std::exchange(m_droppedCopies, {}));
}

void SnapshotIndex::holdCopy(const QString &path)
{
    m_held.append(path);
}

void SnapshotIndex::releaseCopy(const QString &path)
{
    m_held.removeOne(path);
    if (!m_held.contains(path) && m_droppedWhileHeld.removeAll(path) > 0 && isOwnCopy(path))
        ::unlink(QFile::encodeName(path).constData());
}

void SnapshotIndex::save() const
{
    // After any write in the background, so this one lands last.
    m_saveRunning.waitForFinished();
    writeAndFold(m_directory, *m_journal, indexText(), m_journal->length());
}

void SnapshotIndex::saveThen(std::function<void()> afterSaved)
{
    m_afterSave.push_back(std::move(afterSaved));
    requestSave();
}

void SnapshotIndex::requestSave()
{
    m_saveWanted = true;
    if (!m_writing)
        startSave();
}

void SnapshotIndex::startSave()
{
    // One write at a time, always of the newest records: changes that land while a write runs
    // are covered by the next one, so an older index can never replace a newer one. The flag,
    // not the future, says a write is in progress: the future is finished a moment before its
    // handler below has run.
    m_writing = true;
    m_saveWanted = false;
    auto callbacks = std::move(m_afterSave);
    m_afterSave.clear();
    const QString directory = m_directory;
    // The text is put together here, from each record's text kept since it was first encoded:
    // only new records are encoded. The journal lines up to here are what it holds.
    const std::optional<QByteArray> text = indexText();
    const qint64 folded = m_journal->length();
    const QStringList dropped = std::exchange(m_droppedCopies, {});
    m_saveRunning =
        QtConcurrent::run(&WorkPools::indexWrites(), [directory, journal = m_journal, text, folded, dropped] {
            writeAndFold(directory, *journal, text, folded);
            deleteCopies(dropped);
        });
    whenFinished(this, m_saveRunning, [this, callbacks = std::move(callbacks)](const QFuture<void> &) {
        m_writing = false;
        for (const auto &callback : callbacks)
            callback();
        if (m_saveWanted && !m_writing)
            startSave();
    });
}

std::optional<QByteArray> SnapshotIndex::recordText(const SnapshotRecord &record) const
{
    const auto known = m_encoded.constFind(record.id);
    if (known != m_encoded.cend() && known->record == record)
        return known->text;
    std::optional<QByteArray> text = SnapshotRecordJson::text(record);
    if (text)
        m_encoded.insert(record.id, EncodedRecord{record, *text});
    return text;
}

std::optional<QByteArray> SnapshotIndex::indexText() const
{
    QByteArray text;
    text.reserve(m_records.size() * 320 + 2);
    text.append('[');
    QSet<QUuid> kept;
    kept.reserve(m_records.size());
    for (const SnapshotRecord &record : m_records) {
        const std::optional<QByteArray> encoded = recordText(record);
        if (!encoded)
            return std::nullopt;
        if (text.size() > 1)
            text.append(',');
        text.append(*encoded);
        kept.insert(record.id);
    }
    text.append(']');
    m_encoded.removeIf([&](QHash<QUuid, EncodedRecord>::iterator entry) { return !kept.contains(entry.key()); });
    return text;
}

bool SnapshotIndex::isOwnCopy(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    return slash > 0 && clean.left(slash) == QDir::cleanPath(m_directory) && !name.isEmpty() &&
           name != QLatin1String(fileName) && name != QLatin1String(SnapshotJournal::fileName);
}

} // namespace tt
