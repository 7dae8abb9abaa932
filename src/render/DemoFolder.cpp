#include "render/DemoFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt::UIRender {

namespace {

// Why an opened folder must not be trusted, or an empty text.
QString untrusted(int fd)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(info.st_uid);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("other users can write into it");
    return {};
}

// The folder `name` inside `parent`, created when missing, never through a symbolic link.
int openChildFolder(int parent, const QByteArray &name, mode_t mode, QString *error)
{
    const bool created = ::mkdirat(parent, name.constData(), mode) == 0;
    if (!created && errno != EEXIST) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP || errno == ENOTDIR ? QStringLiteral("it is a symbolic link or not a folder")
                                                    : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // A group-writable umask must not make our own new folder one we then refuse.
    if (created)
        ::fchmod(fd, mode);
    if (const QString why = untrusted(fd); !why.isEmpty()) {
        *error = why;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DemoFolder::DemoFolder(const QString &root, mode_t mode) : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
    const QFileInfo info(m_root);
    const QByteArray parentPath = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty()) {
        m_error = QStringLiteral("it has no name");
        return;
    }
    // The parent (/tmp) belongs to the system; only the demo folder itself is checked.
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_fd.reset(openChildFolder(parent, name, mode, &m_error));
    ::close(parent);
}

DemoFolder::~DemoFolder() = default;

bool DemoFolder::write(const QString &relative, const QByteArray &bytes) const
{
    if (!m_fd.isOpen())
        return false;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return false;
    int folder = ::dup(m_fd.get());
    if (folder < 0)
        return false;
    QString error;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int child = openChildFolder(folder, QFile::encodeName(parts[i]), 0755, &error);
        ::close(folder);
        if (child < 0)
            return false;
        folder = child;
    }
    const int fd = ::openat(folder, QFile::encodeName(parts.last()).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    ::close(folder);
    if (fd < 0)
        return false;
    struct stat info {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? wrote : 0;
    }
    return ::close(fd) == 0 && ok;
}

std::optional<QString> demoFolderRefusal(const QString &root, mode_t mode)
{
    const DemoFolder folder(root, mode);
    if (folder.isUsable())
        return std::nullopt;
    return folder.error();
}

} // namespace tt::UIRender
