#include "core/PrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tt {

int makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(native.constData(), &info) != 0) {
        for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
            const QByteArray step = slash < 0 ? native : native.left(slash);
            if (!step.isEmpty() && ::mkdir(step.constData(), 0700) != 0 && errno != EEXIST)
                return errno;
            if (slash < 0)
                break;
        }
        if (::stat(native.constData(), &info) != 0)
            return errno;
    }
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    // Its content is copies of users' files and the port agents trust: nobody else may read
    // it or put anything in it. A folder of another user, or a shared one, is left as it is.
    if ((info.st_mode & 07777) != 0700 && native != "/" && info.st_uid == ::geteuid() && !(info.st_mode & S_ISVTX) &&
        ::chmod(native.constData(), 0700) != 0)
        return errno;
    return 0;
}

bool isPrivateFolder(const QString &path)
{
    struct stat info {
    };
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace tt
