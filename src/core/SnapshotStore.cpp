#include "core/SnapshotStore.h"

#include "core/ContentHasher.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/PrivateFolder.h"
#include "core/UuidText.h"
#include "core/WorkPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <memory>
#include <variant>

namespace tt {

namespace {

const QString indexName = QStringLiteral("index.json");

bool pathExists(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Creates `path` and every missing parent with `mode` (masked by the umask); existing folders
// are left as they are. Returns 0 or the errno of the failing step.
int makePath(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray step = slash < 0 ? native : native.left(slash);
        if (!step.isEmpty() && ::mkdir(step.constData(), mode) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            break;
    }
    if (::stat(native.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<SnapshotRecord> decodeRecord(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    for (const char *key : {"id", "date", "agent", "originalPath", "snapshotPath"}) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
    }
    const auto clone = object.find("isClone");
    if (clone == object.end() || !clone->is_boolean())
        return std::nullopt;
    SnapshotRecord record;
    // Only the plain 36-character form: QUuid would also take braces.
    const QString id = toQString(object["id"].get<std::string>());
    record.id = id.size() == 36 ? QUuid::fromString(id) : QUuid();
    const auto date = parseIsoDate(toQString(object["date"].get<std::string>()));
    if (record.id.isNull() || !date)
        return std::nullopt;
    record.date = *date;
    record.agent = toQString(object["agent"].get<std::string>());
    record.originalPath = toQString(object["originalPath"].get<std::string>());
    record.snapshotPath = toQString(object["snapshotPath"].get<std::string>());
    record.isClone = clone->get<bool>();
    return record;
}

Json encodeRecord(const SnapshotRecord &record)
{
    return Json{{"id", toStd(uuidText(record.id))},
                {"date", toStd(isoDate(record.date))},
                {"agent", toStd(record.agent)},
                {"originalPath", toStd(record.originalPath)},
                {"snapshotPath", toStd(record.snapshotPath)},
                {"isClone", record.isClone}};
}

// Runs `work` on the thread pool and hands its result to `done` on the owner's thread. The
// watcher is the owner's child: once the owner is gone, `done` is never called.
template <typename Work, typename Done> void runThen(QObject *owner, QThreadPool *pool, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}

// File systems whose "files" are views of the kernel's state: their sizes mean nothing (a
// pagemap of size 0 reads without end), and a copy of them is no version of anything.
bool isPseudoFileSystem(__fsword_t type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
        return true;
    default: return false;
    }
}

// A source file opened for a capture; closed when the last holder lets go.
struct OpenedSource {
    int fd = -1;
    struct stat info {
    };
    OpenedSource() = default;
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;
    ~OpenedSource()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A file too large to copy next to the small ones: its copy waits for the large-copy pool.
struct LargeCopy {
    std::shared_ptr<OpenedSource> source;
    SnapshotRecord record; // all but isClone and date
};

// What the file work of a capture produced: nothing to capture, a failure, a record, or a large
// copy still to make.
using CaptureOutcome = std::variant<std::monostate, FileError, SnapshotRecord, LargeCopy>;

// Opens what `path` names now for a capture, without following a final symbolic link: the path
// was resolved when the lock was granted, and a link swapped in since then must not make the
// server copy whatever it points to. None for what is not to be captured.
std::variant<std::monostate, FileError, std::shared_ptr<OpenedSource>> openSource(const QString &path, qint64 sizeLimit)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link {
    };
    if (::lstat(native.constData(), &link) != 0)
        return std::monostate{};
    if (S_ISLNK(link.st_mode))
        return FileError(ELOOP, path, QStringLiteral("the file became a symbolic link after it was locked"));
    if (!S_ISREG(link.st_mode))
        return std::monostate{}; // never opened: a device or a FIFO is not touched
    auto source = std::make_shared<OpenedSource>();
    // O_NONBLOCK: should the path turn into a FIFO after the check, the open must not wait.
    source->fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (source->fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::monostate{};
        if (errno == ELOOP)
            return FileError(ELOOP, path, QStringLiteral("the file became a symbolic link after it was locked"));
        return FileError(errno, path);
    }
    if (::fstat(source->fd, &source->info) != 0)
        return FileError(errno, path);
    if (!S_ISREG(source->info.st_mode))
        return std::monostate{};
    struct statfs fileSystem {
    };
    if (::fstatfs(source->fd, &fileSystem) == 0 && isPseudoFileSystem(fileSystem.f_type))
        return std::monostate{};
    if (sizeLimit >= 0 && source->info.st_size > sizeLimit)
        return FileError(EFBIG, path, QStringLiteral("larger than the snapshot limit of %1 bytes").arg(sizeLimit));
    ::fcntl(source->fd, F_SETFL, ::fcntl(source->fd, F_GETFL) & ~O_NONBLOCK);
    return source;
}

CaptureOutcome copyInto(const OpenedSource &source, SnapshotRecord record)
{
    try {
        record.isClone = FileCloner::cloneOrCopyOpened(source.fd, source.info, record.originalPath, record.snapshotPath,
                                                       SnapshotStore::keepFreeBytes);
    } catch (const FileError &error) {
        return error;
    }
    record.date = QDateTime::currentDateTimeUtc();
    return record;
}

CaptureOutcome captureOpened(const QString &directory, const QUuid &id, const QString &path, const QString &agent,
                             const std::shared_ptr<OpenedSource> &source)
{
    SnapshotRecord record;
    record.id = id;
    record.agent = agent;
    record.originalPath = path;
    record.snapshotPath =
        directory + QLatin1Char('/') + SnapshotStore::fileName(QDateTime::currentDateTime(), id, path);
    if (source->info.st_size > SnapshotStore::largeCopyBytes)
        return LargeCopy{source, std::move(record)};
    return copyInto(*source, std::move(record));
}

CaptureOutcome captureFile(const QString &directory, const QUuid &id, const QString &path, const QString &agent,
                           qint64 sizeLimit)
{
    auto opened = openSource(path, sizeLimit);
    if (std::holds_alternative<std::monostate>(opened))
        return std::monostate{};
    if (const auto *error = std::get_if<FileError>(&opened))
        return *error;
    return captureOpened(directory, id, path, agent, std::get<std::shared_ptr<OpenedSource>>(opened));
}

RewindResult restoreFile(const SnapshotRecord &record)
{
    const QString folder = QFileInfo(record.originalPath).absolutePath();
    if (const int code = makePath(folder, 0777))
        return FileError(code, folder);
    const QString temporary = folder + QStringLiteral("/.tavitrelvo-rewind-") + uuidText(QUuid::createUuid());
    try {
        FileCloner::cloneOrCopy(record.snapshotPath, temporary);
    } catch (const FileError &error) {
        return error;
    }
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    if (::rename(nativeTemporary.constData(), QFile::encodeName(record.originalPath).constData()) != 0) {
        const int code = errno;
        ::unlink(nativeTemporary.constData());
        return FileError(code, record.originalPath);
    }
    return std::nullopt;
}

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
    // Neither a link (it may point anywhere) nor a FIFO (it would hang the start) is read.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            read.missing = true;
        else
            read.problem =
                errno == ELOOP ? QStringLiteral("a symbolic link, not an index") : FileError(errno, path).description();
        return read;
    }
    QFile file;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        read.problem = QStringLiteral("not a regular file");
        return read;
    }
    if (info.st_size > maxIndexBytes || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!file.isOpen())
            ::close(fd);
        read.problem = QStringLiteral("too large to be an index");
        return read;
    }
    const QByteArray content = file.read(maxIndexBytes + 1);
    const Json index = Json::parse(content.toStdString(), nullptr, false);
    if (!index.is_array()) {
        read.problem = QStringLiteral("damaged index");
        return read;
    }
    for (const Json &object : index) {
        auto record = decodeRecord(object);
        if (!record) {
            read.records.clear();
            read.problem = QStringLiteral("damaged index");
            return read;
        }
        read.records.append(std::move(*record));
    }
    return read;
}

// Writes the index text to "index.json" atomically; failures are ignored.
void writeIndexText(const QString &directory, const QByteArray &text)
{
    // A temporary file renamed over the index: readers see the old or the new index, never
    // half of one. No fsync: the index is rewritten after every capture and a sync costs
    // more than a reflink clone. The rename over the old index makes ext4 (auto_da_alloc)
    // start writing the new content out at once, which keeps a crash from leaving an empty
    // index. The write runs after the grant is answered: no agent waits for it.
    const QByteArray target = QFile::encodeName(directory + QLatin1Char('/') + indexName);
    const QByteArray temporary =
        QFile::encodeName(directory + QStringLiteral("/.index.json-") + uuidText(QUuid::createUuid()));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool written = true;
    for (qsizetype done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, std::size_t(text.size() - done));
        if (n < 0 && errno != EINTR)
            written = false;
        else if (n > 0)
            done += n;
    }
    if (::close(fd) != 0)
        written = false;
    if (!written || ::rename(temporary.constData(), target.constData()) != 0)
        ::unlink(temporary.constData());
}

void deleteCopies(const QStringList &paths)
{
    for (const QString &path : paths)
        ::unlink(QFile::encodeName(path).constData()); // failures ignored
}

// What the job of a checked capture found: the content hash and what the capture made.
struct CheckedOutcome {
    QString hash;
    CaptureOutcome capture;
};

// The content hash and the capture of a grant. A regular file is opened once for both, so the
// hash is that of the very file copied; anything else is hashed by its path, as ever.
CheckedOutcome hashAndCapture(const QString &directory, const QUuid &id, const QString &path, const QString &agent,
                              qint64 sizeLimit)
{
    auto opened = openSource(path, sizeLimit);
    if (const auto *source = std::get_if<std::shared_ptr<OpenedSource>>(&opened)) {
        QString hash = ContentHasher::hashOpened((*source)->fd, (*source)->info);
        return {std::move(hash), captureOpened(directory, id, path, agent, *source)};
    }
    QString hash = ContentHasher::hash(path);
    if (const auto *error = std::get_if<FileError>(&opened))
        return {std::move(hash), *error};
    return {std::move(hash), std::monostate{}};
}

} // namespace

SnapshotStore::SnapshotStore(const QString &directory, QObject *parent) : QObject(parent), m_directory(directory)
{
    // Snapshots are copies of users' files and may hold secrets: owner-only folders.
    makePrivateFolder(m_directory);
    load();
    if (m_indexLoaded)
        removeLeftovers();
}

QList<SnapshotRecord> SnapshotStore::recent() const
{
    return m_records.mid(0, recentCount);
}

QFuture<std::optional<SnapshotRecord>> SnapshotStore::capture(const QString &path, const QString &agent)
{
    auto promise = std::make_shared<QPromise<std::optional<SnapshotRecord>>>();
    promise->start();
    QFuture<std::optional<SnapshotRecord>> future = promise->future();
    startCapture(path, agent, [promise](const std::optional<SnapshotRecord> &record) {
        promise->addResult(record);
        promise->finish();
    });
    return future;
}

void SnapshotStore::startCapture(const QString &path, const QString &agent,
                                 std::function<void(const std::optional<SnapshotRecord> &)> done)
{
    const QString directory = m_directory;
    const QUuid id = QUuid::createUuid();
    const qint64 sizeLimit = m_sizeLimit;
    runThen(
        this, &WorkPools::snapshots(),
        [directory, id, path, agent, sizeLimit] { return captureFile(directory, id, path, agent, sizeLimit); },
        [this, path, done = std::move(done)](const CaptureOutcome &outcome) mutable {
            if (const auto *large = std::get_if<LargeCopy>(&outcome)) {
                // Copies that take long have pools of their own: small files keep being captured.
                runThen(
                    this, &WorkPools::largeCopies(),
                    [source = large->source, record = large->record] { return copyInto(*source, record); },
                    [this, path, done = std::move(done)](const CaptureOutcome &copied) {
                        finishCapture(path, std::get_if<FileError>(&copied), std::get_if<SnapshotRecord>(&copied),
                                      done);
                    });
                return;
            }
            finishCapture(path, std::get_if<FileError>(&outcome), std::get_if<SnapshotRecord>(&outcome), done);
        });
}

void SnapshotStore::captureChecked(const QString &path, const QString &agent, Admit admit, Captured captured)
{
    // Nothing at the path: its hash is "absent" and there is nothing to copy, which a look from
    // here tells without a job (the lock key was resolved here too). Where lstat fails, so does
    // the stat of the hasher.
    struct stat link {
    };
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0) {
        if (admit(QLatin1String(ContentHasher::absent)))
            captured(std::nullopt);
        return;
    }
    const QString directory = m_directory;
    const QUuid id = QUuid::createUuid();
    const qint64 sizeLimit = m_sizeLimit;
    runThen(
        this, &WorkPools::snapshots(),
        [directory, id, path, agent, sizeLimit] { return hashAndCapture(directory, id, path, agent, sizeLimit); },
        [this, path, admit = std::move(admit), captured = std::move(captured)](const CheckedOutcome &outcome) {
            if (!admit(outcome.hash)) {
                if (const auto *record = std::get_if<SnapshotRecord>(&outcome.capture))
                    ::unlink(QFile::encodeName(record->snapshotPath).constData());
                return; // a large copy not made yet never starts
            }
            if (const auto *large = std::get_if<LargeCopy>(&outcome.capture)) {
                runThen(
                    this, &WorkPools::largeCopies(),
                    [source = large->source, record = large->record] { return copyInto(*source, record); },
                    [this, path, captured](const CaptureOutcome &copied) {
                        finishCapture(path, std::get_if<FileError>(&copied), std::get_if<SnapshotRecord>(&copied),
                                      captured, true);
                    });
                return;
            }
            finishCapture(path, std::get_if<FileError>(&outcome.capture), std::get_if<SnapshotRecord>(&outcome.capture),
                          captured, true);
        });
}

void SnapshotStore::finishCapture(const QString &path, const FileError *error, const SnapshotRecord *record,
                                  const std::function<void(const std::optional<SnapshotRecord> &)> &done,
                                  bool reportFirst)
{
    if (error) {
        setLastError(QStringLiteral("Snapshot failed for ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
                     error->description());
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + path + QStringLiteral(": ") + error->plainDescription());
    } else if (record) {
        m_records.prepend(*record);
        Log::info(QStringLiteral("SNAPSHOT ") +
                  (record->isClone ? QStringLiteral("apfs-clone") : QStringLiteral("copy")) + QLatin1Char(' ') + path +
                  QStringLiteral(" -> ") + record->snapshotPath);
        dropOldest();
        emit recordsChanged();
        // The index is written off the main thread, newest last; the caller hears of the record
        // once its copy is complete (reportFirst) or once the index names it too.
        if (reportFirst) {
            done(*record);
            requestSave();
        } else {
            saveThen([done, result = std::optional<SnapshotRecord>(*record)] { done(result); });
        }
        return;
    }
    done(std::nullopt);
}

QFuture<RewindResult> SnapshotStore::rewind(const SnapshotRecord &record)
{
    if (!pathExists(record.snapshotPath))
        return QtFuture::makeReadyFuture<RewindResult>(FileError(ENOENT, record.snapshotPath));

    auto promise = std::make_shared<QPromise<RewindResult>>();
    promise->start();
    QFuture<RewindResult> future = promise->future();
    // The capture below can prune this very record when it is the oldest of a full store.
    m_restoring.append(record.snapshotPath);
    // The current version is kept first, so the rewind itself can be undone. A missing live
    // file gives no snapshot and a failed capture only sets lastError; neither stops it.
    startCapture(record.originalPath, QStringLiteral("before-rewind"),
                 [this, record, promise](const std::optional<SnapshotRecord> &) {
                     runThen(
                         this, QThreadPool::globalInstance(), [record] { return restoreFile(record); },
                         [this, record, promise](const RewindResult &result) {
                             finishRestoring(record.snapshotPath);
                             if (!result) {
                                 setLastError(std::nullopt);
                                 Log::info(QStringLiteral("REWIND ") + record.originalPath + QStringLiteral(" <- ") +
                                           record.snapshotPath);
                             }
                             promise->addResult(result);
                             promise->finish();
                         });
                 });
    return future;
}

void SnapshotStore::load()
{
    QList<SnapshotRecord> loaded;
    const IndexRead read = readIndex(m_directory + QLatin1Char('/') + indexName);
    m_indexLoaded = read.problem.isEmpty() && !read.missing;
    if (!read.problem.isEmpty())
        setIndexAside(read.problem);
    else
        loaded = read.records;
    loaded.removeIf([](const SnapshotRecord &record) { return !pathExists(record.snapshotPath); });
    if (loaded != m_records) {
        m_records = std::move(loaded);
        emit recordsChanged();
    }
}

void SnapshotStore::setIndexAside(const QString &problem)
{
    // Nothing else names the copies: an index that cannot be read is kept for the user (or a
    // tool) to recover them from, instead of being overwritten by the next capture.
    const QString index = m_directory + QLatin1Char('/') + indexName;
    const QString stamped = index + QStringLiteral(".damaged-") + fileStamp(QDateTime::currentDateTime());
    QString aside = stamped;
    int result = -1;
    // Never over an earlier damaged index: that one is kept too.
    for (int attempt = 2; attempt < 100; ++attempt) {
        result = ::renameat2(AT_FDCWD, QFile::encodeName(index).constData(), AT_FDCWD,
                             QFile::encodeName(aside).constData(), RENAME_NOREPLACE);
        if (result == 0 || errno != EEXIST)
            break;
        aside = stamped + u'-' + QString::number(attempt);
    }
    if (result == 0) {
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + index + QStringLiteral(": ") + problem +
                  QStringLiteral("; kept as ") + aside);
    } else {
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + index + QStringLiteral(": ") + problem +
                  QStringLiteral("; cannot be set aside: ") + FileError(errno, aside).plainDescription());
    }
}

void SnapshotStore::removeLeftovers()
{
    // A crash can leave index temporaries and copies that no record names. Only what the store
    // itself names that way goes, and only once an hour old, so a capture of another process on
    // the same folder is never taken from under it.
    static const QRegularExpression ours(
        QStringLiteral(R"(^(\.index\.json-[0-9A-Fa-f-]{36}|\d{8}-\d{6}-\d{3}-[0-9A-F]{8}-.+)$)"));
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

void SnapshotStore::save() const
{
    // After any write in the background, so this one lands last.
    m_saveRunning.waitForFinished();
    if (const auto text = indexText())
        writeIndexText(m_directory, *text);
}

void SnapshotStore::saveThen(std::function<void()> afterSaved)
{
    m_afterSave.push_back(std::move(afterSaved));
    requestSave();
}

void SnapshotStore::requestSave()
{
    m_saveWanted = true;
    if (!m_writing)
        startSave();
}

void SnapshotStore::startSave()
{
    // One write at a time, always of the newest records: captures that land while a write
    // runs are covered by the next one, so an older index can never replace a newer one. The
    // flag, not the future, says a write is in progress: the future is finished a moment before
    // its handler below has run.
    m_writing = true;
    m_saveWanted = false;
    auto callbacks = std::move(m_afterSave);
    m_afterSave.clear();
    const QString directory = m_directory;
    // The text is put together here, from each record's text kept since its first write: only
    // new records are encoded.
    const std::optional<QByteArray> text = indexText();
    const QStringList dropped = std::exchange(m_droppedCopies, {});
    m_saveRunning = QtConcurrent::run(&WorkPools::indexWrites(), [directory, text, dropped] {
        if (text)
            writeIndexText(directory, *text);
        deleteCopies(dropped);
    });
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, callbacks = std::move(callbacks)] {
        watcher->deleteLater();
        m_writing = false;
        for (const auto &callback : callbacks)
            callback();
        if (m_saveWanted && !m_writing)
            startSave();
    });
    watcher->setFuture(m_saveRunning);
}

std::optional<QByteArray> SnapshotStore::indexText() const
{
    QHash<QUuid, EncodedRecord> kept;
    kept.reserve(m_records.size());
    QByteArray text;
    text.reserve(m_records.size() * 320 + 2);
    text.append('[');
    for (const SnapshotRecord &record : m_records) {
        auto known = m_encoded.constFind(record.id);
        QByteArray encoded;
        if (known != m_encoded.cend() && known->record == record) {
            encoded = known->text;
        } else {
            try {
                encoded = QByteArray::fromStdString(escapeSlashes(encodeRecord(record).dump()));
            } catch (const Json::exception &) {
                return std::nullopt;
            }
        }
        if (text.size() > 1)
            text.append(',');
        text.append(encoded);
        kept.insert(record.id, EncodedRecord{record, std::move(encoded)});
    }
    text.append(']');
    m_encoded = std::move(kept);
    return text;
}

SnapshotStore::~SnapshotStore()
{
    // Let a running write finish so it leaves no temporary file behind; records added since it
    // started are written now, as a grant may have been answered with them already.
    m_saveRunning.waitForFinished();
    if (m_saveWanted) {
        if (const auto text = indexText())
            writeIndexText(m_directory, *text);
    }
    deleteDropped();
}

void SnapshotStore::prune()
{
    if (dropOldest()) {
        deleteDropped();
        emit recordsChanged();
    }
}

bool SnapshotStore::dropOldest()
{
    if (m_records.size() <= maxRecords)
        return false;
    for (qsizetype i = maxRecords; i < m_records.size(); ++i) {
        const QString &path = m_records[i].snapshotPath;
        if (!isOwnCopy(path))
            continue; // an index can name anything: only the folder's own files are deleted
        if (m_restoring.contains(path))
            m_prunedWhileRestoring.append(path);
        else
            m_droppedCopies.append(path);
    }
    m_records.resize(maxRecords);
    return true;
}

void SnapshotStore::deleteDropped()
{
    deleteCopies(std::exchange(m_droppedCopies, {}));
}

bool SnapshotStore::isOwnCopy(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    return slash > 0 && clean.left(slash) == QDir::cleanPath(m_directory) && !name.isEmpty() && name != indexName;
}

void SnapshotStore::finishRestoring(const QString &snapshotPath)
{
    m_restoring.removeOne(snapshotPath);
    if (!m_restoring.contains(snapshotPath) && m_prunedWhileRestoring.removeAll(snapshotPath) > 0 &&
        isOwnCopy(snapshotPath))
        ::unlink(QFile::encodeName(snapshotPath).constData());
}

QString SnapshotStore::fileStamp(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

QString SnapshotStore::fileName(const QDateTime &date, const QUuid &id, const QString &originalPath)
{
    return fileStamp(date) + QLatin1Char('-') + uuidText(id).left(8) + QLatin1Char('-') +
           QFileInfo(originalPath).fileName();
}

void SnapshotStore::setLastError(std::optional<QString> text)
{
    if (text == m_lastError)
        return;
    m_lastError = std::move(text);
    emit lastErrorChanged();
}

} // namespace tt
