#include "core/SnapshotStore.h"

#include "core/ContentHasher.h"
#include "core/FileCloner.h"
#include "core/Log.h"
#include "core/PrivateFolder.h"
#include "core/SnapshotFileName.h"
#include "core/UuidText.h"
#include "core/WhenFinished.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tt {

namespace {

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

} // namespace

SnapshotStore::SnapshotStore(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(directory), m_index(directory)
{
    // Snapshots are copies of users' files and may hold secrets: owner-only folders.
    makePrivateFolder(m_directory);
    m_index.load();
    if (m_index.loadedWhole())
        m_index.removeLeftovers();
}

SnapshotStore::~SnapshotStore() = default;

QList<SnapshotRecord> SnapshotStore::recent() const
{
    return records().mid(0, recentCount);
}

CaptureJobs::Request SnapshotStore::request(const QString &path, const QString &agent, CaptureJobs::Lane lane) const
{
    return CaptureJobs::Request{m_directory, QUuid::createUuid(), path, agent, m_sizeLimit, lane};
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

void SnapshotStore::startCapture(const QString &path, const QString &agent, Done done)
{
    struct stat link {
    };
    const CaptureJobs::Lane lane = ::lstat(QFile::encodeName(path).constData(), &link) == 0 ? CaptureJobs::laneFor(link)
                                                                                            : CaptureJobs::Lane::small;
    runThen(
        this, &CaptureJobs::pool(lane), [job = request(path, agent, lane)] { return CaptureJobs::capture(job); },
        [this, path, done = std::move(done)](const CaptureJobs::Outcome &outcome) mutable {
            if (const auto *deferred = std::get_if<CaptureJobs::DeferredCopy>(&outcome))
                return copyThenFinish(path, *deferred, std::move(done), false);
            finishCapture(path, outcome, done);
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
    const CaptureJobs::Lane lane = CaptureJobs::laneFor(link);
    runThen(
        this, &CaptureJobs::pool(lane), [job = request(path, agent, lane)] { return CaptureJobs::hashAndCapture(job); },
        [this, path, admit = std::move(admit), captured = std::move(captured)](const CaptureJobs::Checked &outcome) {
            if (!admit(outcome.hash)) {
                if (const auto *record = std::get_if<SnapshotRecord>(&outcome.capture))
                    ::unlink(QFile::encodeName(record->snapshotPath).constData());
                return; // a deferred copy never starts
            }
            if (const auto *deferred = std::get_if<CaptureJobs::DeferredCopy>(&outcome.capture))
                return copyThenFinish(path, *deferred, captured, true);
            finishCapture(path, outcome.capture, captured, true);
        });
}

void SnapshotStore::copyThenFinish(const QString &path, const CaptureJobs::DeferredCopy &deferred, Done done,
                                   bool reportFirst)
{
    runThen(
        this, &CaptureJobs::pool(deferred.lane), [deferred] { return CaptureJobs::copy(deferred); },
        [this, path, done = std::move(done), reportFirst](const CaptureJobs::Outcome &copied) {
            finishCapture(path, copied, done, reportFirst);
        });
}

void SnapshotStore::finishCapture(const QString &path, const CaptureJobs::Outcome &outcome, const Done &done,
                                  bool reportFirst)
{
    if (const auto *error = std::get_if<FileError>(&outcome)) {
        setLastError(QStringLiteral("Snapshot failed for ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
                     error->description());
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + path + QStringLiteral(": ") + error->plainDescription());
    } else if (const auto *record = std::get_if<SnapshotRecord>(&outcome)) {
        // In the journal before anyone hears of it: a kill from here on keeps the record.
        m_index.insert(*record);
        Log::info(QStringLiteral("SNAPSHOT ") +
                  (record->isClone ? QStringLiteral("apfs-clone") : QStringLiteral("copy")) + QLatin1Char(' ') + path +
                  QStringLiteral(" -> ") + record->snapshotPath);
        emit recordsChanged();
        // The index is written off the main thread, newest last; the caller hears of the record
        // once its copy is complete (reportFirst) or once the index names it too.
        if (reportFirst) {
            done(*record);
            m_index.requestSave();
        } else {
            m_index.saveThen([done, result = std::optional<SnapshotRecord>(*record)] { done(result); });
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
    m_index.holdCopy(record.snapshotPath);
    // The current version is kept first, so the rewind itself can be undone. A missing live
    // file gives no snapshot and a failed capture only sets lastError; neither stops it.
    startCapture(record.originalPath, QStringLiteral("before-rewind"),
                 [this, record, promise](const std::optional<SnapshotRecord> &) {
                     runThen(
                         this, QThreadPool::globalInstance(), [record] { return restoreFile(record); },
                         [this, record, promise](const RewindResult &result) {
                             m_index.releaseCopy(record.snapshotPath);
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
    if (m_index.load())
        emit recordsChanged();
}

void SnapshotStore::save() const
{
    m_index.save();
}

void SnapshotStore::prune()
{
    if (m_index.prune())
        emit recordsChanged();
}

QString SnapshotStore::fileStamp(const QDateTime &date)
{
    return SnapshotFileName::stamp(date);
}

QString SnapshotStore::fileName(const QDateTime &date, const QUuid &id, const QString &originalPath)
{
    return SnapshotFileName::of(date, id, originalPath);
}

void SnapshotStore::setLastError(std::optional<QString> text)
{
    if (text == m_lastError)
        return;
    m_lastError = std::move(text);
    emit lastErrorChanged();
}

} // namespace tt
