#include "agents/ConfigFile.h"

#include "agents/IntegrationError.h"
#include "core/Paths.h"
#include "core/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt::ConfigFile {

namespace {

const char *createFolderKey = "Could not create the folder %@ (%@).";
const char *backupKey = "Could not back up %@ (%@).";
const char *writeKey = "Could not write %@ (%@).";
const char *readKey = "Could not read %@ (%@).";
constexpr int maxLinkHops = 40; // the kernel's own limit on nested links

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const char *action, const QString &path, int error)
{
    throw IntegrationError::makeFileSystem(action, path, systemReason(error));
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Gives the new file `fd` the owner and group of `keep` when they differ from this process's,
// which only root (or a member of the group, for the group alone) may do; refusals are ignored.
void giveOwnership(int fd, const Attributes &keep)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || (info.st_uid == keep.owner && info.st_gid == keep.group))
        return;
    if (::fchown(fd, keep.owner, keep.group) != 0 && ::fchown(fd, uid_t(-1), keep.group) != 0) {
        // Neither allowed: the file stays this user's own, as it would be without the attempt.
    }
}

QString realPath(const QString &path, int *error)
{
    char buffer[PATH_MAX];
    const QByteArray bytes = QFile::encodeName(path);
    if (::realpath(bytes.constData(), buffer) == nullptr) {
        *error = errno;
        return {};
    }
    return QFile::decodeName(buffer);
}

QString joined(const QString &folder, const QString &name)
{
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// The permission bits a new file gets: 0666 less the process's umask, read from /proc so the
// umask is never changed, not even for a moment.
mode_t defaultFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    return 0644;
}

} // namespace

bool exists(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info {
    };
    return ::stat(bytes.constData(), &info) == 0;
}

QByteArray readRegularFile(const QString &path, const QString &shownPath)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a named pipe would wait for a writer, unkillable by SIGTERM.
    const UniqueFd fd(::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {
    };
    if (fd.get() < 0) {
        const int error = errno;
        // A socket cannot be opened at all: say what it is rather than the system's riddle.
        if (::stat(bytes.constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            throw IntegrationError::makeNotRegularFile(shownPath);
        fail(readKey, shownPath, error);
    }
    if (::fstat(fd.get(), &info) != 0)
        fail(readKey, shownPath, errno);
    if (S_ISDIR(info.st_mode))
        fail(readKey, shownPath, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw IntegrationError::makeNotRegularFile(shownPath);

    QByteArray data;
    data.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(readKey, shownPath, errno);
        }
        if (got == 0)
            return data;
        data.append(buffer, qsizetype(got));
    }
}

QString writeTarget(const QString &path)
{
    QString current = path;
    QSet<QString> seen;
    for (int hops = 0; hops <= maxLinkHops; ++hops) {
        const qsizetype slash = current.lastIndexOf(u'/');
        const QString folderText = slash > 0 ? current.left(slash) : QString::fromLatin1(slash == 0 ? "/" : ".");
        const QString name = current.mid(slash + 1);
        // The folder as the kernel sees it: ".." in a link's text steps out of the folder the
        // link really lies in, which is not the folder its path names when that is a link too.
        int error = 0;
        const QString folder = realPath(folderText, &error);
        if (folder.isEmpty()) {
            if (hops == 0 && error == ENOENT)
                return path;             // no folder yet: the write makes it
            fail(writeKey, path, error); // a link into a missing folder, or a loop of folders
        }
        const QString file = joined(folder, name);
        if (seen.contains(file))
            fail(writeKey, path, ELOOP); // any cycle, whatever its length
        seen.insert(file);

        const QByteArray bytes = QFile::encodeName(file);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(bytes.constData(), target, sizeof target);
        if (length < 0 && errno != EINVAL && errno != ENOENT)
            fail(writeKey, path, errno);
        if (length < 0) {
            if (hops == 0)
                return path;
            if (!exists(file))
                throw IntegrationError::makeFileSystem(writeKey, path,
                                                       systemReason(ENOENT) + QStringLiteral(": ") + displayPath(file));
            return file;
        }
        if (length >= ssize_t(sizeof target))
            fail(writeKey, path, ENAMETOOLONG);
        const QString text = QFile::decodeName(QByteArray(target, qsizetype(length)));
        current = text.startsWith(u'/') ? text : joined(folder, text);
    }
    fail(writeKey, path, ELOOP);
}

void requireWritable(const QString &file, const QString &shownPath)
{
    const QByteArray bytes = QFile::encodeName(file);
    struct stat info {
    };
    if (::stat(bytes.constData(), &info) != 0)
        return;
    // The mode bits count even for root, who passes every access check.
    if ((info.st_mode & 0222) == 0 || ::access(bytes.constData(), W_OK) != 0)
        fail(writeKey, shownPath, EACCES);
}

std::optional<Attributes> attributes(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(bytes.constData(), &info) != 0)
        return std::nullopt;
    return Attributes{mode_t(info.st_mode & 07777), info.st_uid, info.st_gid};
}

void writeAtomically(const QString &path, const QByteArray &data, const std::optional<Attributes> &keep)
{
    const QFileInfo info(path);
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                             QStringLiteral(".tavitrelvo-XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail(writeKey, path, errno);

    // The owner first: a change of owner clears the set-id bits the mode then restores.
    if (keep)
        giveOwnership(fd, *keep);
    const bool written = writeAll(fd, data.constData(), data.size()) &&
                         ::fchmod(fd, keep ? keep->mode : defaultFileMode()) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        fail(writeKey, path, error);
    }
    const QByteArray destination = QFile::encodeName(path);
    if (::rename(temporary.constData(), destination.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(writeKey, path, error);
    }
}

bool copyToNewFile(const QString &source, const QString &destination, const std::optional<Attributes> &owner)
{
    const QByteArray data = readRegularFile(source, source);

    const QByteArray target = QFile::encodeName(destination);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(backupKey, source, errno);
    }
    if (owner)
        giveOwnership(fd, *owner);
    const bool written = writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(target.constData());
        fail(backupKey, source, error);
    }
    return true;
}

void makeFolder(const QString &folder, std::optional<mode_t> mode)
{
    const QString clean = QDir::cleanPath(folder);
    if (QFileInfo(clean).isDir())
        return;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent != clean)
        makeFolder(parent, std::nullopt);
    const QByteArray bytes = QFile::encodeName(clean);
    if (::mkdir(bytes.constData(), mode.value_or(0777)) == 0) {
        if (mode)
            ::chmod(bytes.constData(), *mode); // exactly this mode, whatever the umask
    } else if (errno != EEXIST) {
        fail(createFolderKey, folder, errno);
    }
    if (!QFileInfo(clean).isDir())
        fail(createFolderKey, folder, ENOTDIR);
}

} // namespace tt::ConfigFile
