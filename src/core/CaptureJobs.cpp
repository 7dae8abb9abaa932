#include "core/CaptureJobs.h"

#include "core/ContentHasher.h"
#include "core/FileCloner.h"
#include "core/SnapshotFileName.h"
#include "core/WorkPools.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

namespace tt::CaptureJobs {

namespace {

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

Lane laneOfSize(qint64 size)
{
    if (size <= smallFileBytes)
        return Lane::small;
    return size <= largeCopyBytes ? Lane::medium : Lane::large;
}

FileError swappedInLink(const QString &path)
{
    return FileError(ELOOP, path, QStringLiteral("the file became a symbolic link after it was locked"));
}

using Opened = std::variant<std::monostate, FileError, std::shared_ptr<OpenedSource>>;

// Opens what `path` names now for a capture, without following a final symbolic link: the path
// was resolved when the lock was granted, and a link swapped in since then must not make the
// server copy whatever it points to. None for what is not to be captured.
Opened openSource(const QString &path, qint64 sizeLimit)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link {
    };
    if (::lstat(native.constData(), &link) != 0)
        return std::monostate{};
    if (S_ISLNK(link.st_mode))
        return swappedInLink(path);
    if (!S_ISREG(link.st_mode))
        return std::monostate{}; // never opened: a device or a FIFO is not touched
    auto source = std::make_shared<OpenedSource>();
    // O_NONBLOCK: should the path turn into a FIFO after the check, the open must not wait.
    source->fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (source->fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::monostate{};
        if (errno == ELOOP)
            return swappedInLink(path);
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

Outcome copyInto(const OpenedSource &source, SnapshotRecord record)
{
    try {
        record.isClone =
            FileCloner::cloneOrCopyOpened(source.fd, source.info, record.originalPath, record.snapshotPath, &floor());
    } catch (const FileError &error) {
        return error;
    }
    record.date = QDateTime::currentDateTimeUtc();
    return record;
}

Outcome captureOpened(const Request &request, const std::shared_ptr<OpenedSource> &source)
{
    SnapshotRecord record;
    record.id = request.id;
    record.agent = request.agent;
    record.originalPath = request.path;
    record.snapshotPath = request.directory + QLatin1Char('/') +
                          SnapshotFileName::of(QDateTime::currentDateTime(), request.id, request.path);
    // The file may have grown since its lane was chosen: its copy then waits for its own.
    const Lane lane = laneOfSize(source->info.st_size);
    if (lane > request.lane)
        return DeferredCopy{source, std::move(record), lane};
    return copyInto(*source, std::move(record));
}

} // namespace

OpenedSource::~OpenedSource()
{
    if (fd >= 0)
        ::close(fd);
}

QThreadPool &pool(Lane lane)
{
    switch (lane) {
    case Lane::small: return WorkPools::smallSnapshots();
    case Lane::medium: return WorkPools::snapshots();
    case Lane::large: return WorkPools::largeCopies();
    }
    return WorkPools::snapshots();
}

Lane laneFor(const struct stat &link)
{
    // What is not a regular file is never copied, and a link fails at once: both are quick.
    if (!S_ISREG(link.st_mode) || link.st_size <= smallFileBytes)
        return Lane::small;
    return Lane::medium;
}

CopyFloor &floor()
{
    static CopyFloor instance(keepFreeBytes);
    return instance;
}

Outcome capture(const Request &request)
{
    auto opened = openSource(request.path, request.sizeLimit);
    if (std::holds_alternative<std::monostate>(opened))
        return std::monostate{};
    if (const auto *error = std::get_if<FileError>(&opened))
        return *error;
    return captureOpened(request, std::get<std::shared_ptr<OpenedSource>>(opened));
}

Checked hashAndCapture(const Request &request)
{
    auto opened = openSource(request.path, request.sizeLimit);
    if (const auto *source = std::get_if<std::shared_ptr<OpenedSource>>(&opened)) {
        QString hash = ContentHasher::hashOpened((*source)->fd, (*source)->info);
        return {std::move(hash), captureOpened(request, *source)};
    }
    QString hash = ContentHasher::hash(request.path);
    if (const auto *error = std::get_if<FileError>(&opened))
        return {std::move(hash), *error};
    return {std::move(hash), std::monostate{}};
}

Outcome copy(const DeferredCopy &deferred)
{
    return copyInto(*deferred.source, deferred.record);
}

} // namespace tt::CaptureJobs
