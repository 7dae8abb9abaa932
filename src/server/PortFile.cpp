#include "server/PortFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tt::PortFile {

QString path(const QString &dataDir)
{
    return dataDir + QStringLiteral("/port");
}

std::optional<QString> write(const QString &dataDir, std::uint16_t port)
{
    QDir().mkpath(dataDir);
    // Every step is checked before the rename: on a full disk the write of the new content
    // fails, and the file the scripts read must then keep its old content, never become empty.
    const QByteArray target = QFile::encodeName(path(dataDir));
    const QByteArray temporary = target + ".tmp-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return qt_error_string(errno);
    const QByteArray content = QByteArray::number(port) + '\n';
    int error = 0;
    for (qsizetype done = 0; error == 0 && done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return qt_error_string(error);
    }
    return std::nullopt;
}

bool removeIfHolds(const QString &dataDir, std::uint16_t port)
{
    QFile file(path(dataDir));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll().trimmed();
    file.close();
    if (content != QByteArray::number(port))
        return false;
    return QFile::remove(path(dataDir));
}

} // namespace tt::PortFile
