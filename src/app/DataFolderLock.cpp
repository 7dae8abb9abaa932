#include "app/DataFolderLock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt {

namespace {

QString systemError(const char *what, int error)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool ensureFolder(const QString &path, QString &error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT) {
        error = systemError("cannot create the data folder", errno);
        return false;
    }
    // Parents get the usual permissions; only the data folder itself is private.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)) {
        error = systemError("cannot create the data folder", errno);
        return false;
    }
    return true;
}

// Open-file-description locks belong to the descriptor, not the process, so nothing else this
// process opens or closes on the file can drop them. Kernels without them get flock().
bool lockExclusively(int fd, int &error)
{
    struct flock request {
    };
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &request) == 0)
        return true;
    if (errno == EINVAL) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        error = errno == EWOULDBLOCK ? EAGAIN : errno;
        return false;
    }
    error = errno == EACCES ? EAGAIN : errno;
    return false;
}

qint64 readPid(int fd)
{
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, int(got)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

DataFolderLock::DataFolderLock(QString dataDir) : m_dataDir(std::move(dataDir))
{
}

DataFolderLock::~DataFolderLock() = default;

QString DataFolderLock::lockFilePath(const QString &dataDir)
{
    return dataDir + QStringLiteral("/instance.lock");
}

DataFolderLock::Result DataFolderLock::tryAcquire()
{
    if (m_fd.isOpen())
        return Result::acquired;
    m_error.clear();
    m_holderPid = 0;
    if (!ensureFolder(m_dataDir, m_error))
        return Result::failed;

    const QByteArray path = QFile::encodeName(lockFilePath(m_dataDir));
    // No following of a link planted at the name, and no descriptor inherited by programs we start.
    UniqueFd lockFile(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    const int fd = lockFile.get();
    if (fd < 0) {
        m_error = systemError("cannot open the lock file", errno);
        return Result::failed;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = QStringLiteral("the lock file is not a regular file");
        return Result::failed;
    }
    int error = 0;
    if (!lockExclusively(fd, error)) {
        if (error == EAGAIN) {
            m_holderPid = readPid(fd);
            return Result::heldElsewhere;
        }
        m_error = systemError("cannot lock the data folder", error);
        return Result::failed;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // A failed write (a full disk) leaves the lock in force; a second start only cannot name us.
    const bool named = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(named);
    m_fd = std::move(lockFile);
    return Result::acquired;
}

} // namespace tt
