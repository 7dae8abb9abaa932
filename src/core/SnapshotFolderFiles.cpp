#include "core/SnapshotFolderFiles.h"

#include "core/FileError.h"
#include "core/Log.h"
#include "core/SnapshotFileName.h"
#include "core/UuidText.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tt::SnapshotFolderFiles {

Read read(const QString &path, qint64 maxBytes, const QString &kind)
{
    Read read;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            read.missing = true;
        else
            read.problem =
                errno == ELOOP ? QStringLiteral("a symbolic link, not ") + kind : FileError(errno, path).description();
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
    if (info.st_size > maxBytes || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!file.isOpen())
            ::close(fd);
        read.problem = QStringLiteral("too large to be ") + kind;
        return read;
    }
    read.content = file.read(maxBytes + 1);
    if (read.content.size() > maxBytes) {
        read.content.clear();
        read.problem = QStringLiteral("too large to be ") + kind;
    }
    return read;
}

bool replace(const QString &directory, const QString &temporaryPrefix, const QString &path, const QByteArray &text)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary =
        QFile::encodeName(directory + QLatin1Char('/') + temporaryPrefix + uuidText(QUuid::createUuid()));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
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
    if (written && ::rename(temporary.constData(), target.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

void setAside(const QString &path, const QString &problem)
{
    const QString stamped = path + QStringLiteral(".damaged-") + SnapshotFileName::stamp(QDateTime::currentDateTime());
    QString aside = stamped;
    int result = -1;
    // Never over an earlier damaged file: that one is kept too.
    for (int attempt = 2; attempt < 100; ++attempt) {
        result = ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                             QFile::encodeName(aside).constData(), RENAME_NOREPLACE);
        if (result == 0 || errno != EEXIST)
            break;
        aside = stamped + u'-' + QString::number(attempt);
    }
    if (result == 0) {
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + path + QStringLiteral(": ") + problem +
                  QStringLiteral("; kept as ") + aside);
    } else {
        Log::info(QStringLiteral("SNAPSHOT-ERROR ") + path + QStringLiteral(": ") + problem +
                  QStringLiteral("; cannot be set aside: ") + FileError(errno, aside).plainDescription());
    }
}

} // namespace tt::SnapshotFolderFiles
