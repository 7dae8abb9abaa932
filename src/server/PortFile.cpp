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

bool write(const QString &dataDir, std::uint16_t port)
{
    QDir().mkpath(dataDir);
    // Every step is checked before the rename: on a full disk the write of the new content
    // fails, and the file the scripts read must then keep its old content, never become empty.
    const QByteArray target = QFile::encodeName(path(dataDir));
    const QByteArray temporary = target + ".tmp-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const QByteArray content = QByteArray::number(port) + '\n';
    bool written = true;
    for (qsizetype done = 0; written && done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    written = written && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        written = false;
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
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
