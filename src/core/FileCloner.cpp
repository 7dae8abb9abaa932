#include "core/FileCloner.h"

#include "core/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace tt {

namespace FileCloner {

namespace {

std::atomic<bool> g_stopped = false;

// Per call of the kernel's copy: small enough that a stop request is seen within milliseconds.
constexpr std::size_t blockSize = 8 << 20;

// A system error with its errno, or ECANCELED for a stop request.
struct CopyFailure {
    int code;
};

bool unsupportedInKernel(int error)
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EPERM ||
           error == ETXTBSY;
}

// Copies [begin, end) of `from` to the same offsets of `to`; stops early at the source's end
// (it shrank). The kernel copies within itself where it can, else a read/write loop.
void copyRange(int from, int to, off_t begin, off_t end, bool &kernelCopy, CopyFloor::Reservation &room)
{
    std::vector<char> buffer;
    for (off_t at = begin; at < end;) {
        if (g_stopped.load(std::memory_order_relaxed))
            throw CopyFailure{ECANCELED};
        const std::size_t want = std::size_t(std::min<off_t>(end - at, off_t(blockSize)));
        if (kernelCopy) {
            off_t in = at;
            off_t out = at;
            const ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
            if (n > 0) {
                at += n;
                room.written(n);
                continue;
            }
            if (n == 0)
                return;
            if (errno == EINTR)
                continue;
            if (!unsupportedInKernel(errno))
                throw CopyFailure{errno};
            kernelCopy = false;
        }
        if (buffer.empty())
            buffer.resize(1 << 20);
        const ssize_t n = ::pread(from, buffer.data(), std::min(want, buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CopyFailure{errno};
        if (n == 0)
            return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer.data() + done, std::size_t(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw CopyFailure{errno};
            done += w;
        }
        at += n;
        room.written(n);
    }
}

// Copies the first `size` bytes of `from`, data regions only: holes stay holes, and a source
// that keeps growing (or one whose status lies, as pseudo files do) cannot make it copy more.
// The destination ends where the source's copied part does.
void copyBounded(int from, int to, off_t size, CopyFloor::Reservation &room)
{
    bool kernelCopy = true;
    bool seekable = true;
    for (off_t at = 0; at < size;) {
        off_t data = at;
        off_t hole = size;
        if (seekable) {
            data = ::lseek(from, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break; // only a hole up to the end
            if (data < 0) {
                seekable = false; // no hole support: everything is data
                data = at;
            } else {
                hole = ::lseek(from, data, SEEK_HOLE);
                if (hole < 0 || hole > size)
                    hole = size;
            }
        }
        if (data >= size)
            break;
        copyRange(from, to, data, hole, kernelCopy, room);
        at = hole;
    }
    // The source may have shrunk meanwhile; then the copy ends where the source does now.
    struct stat now {
    };
    off_t length = size;
    if (::fstat(from, &now) == 0 && now.st_size < length)
        length = now.st_size;
    if (::ftruncate(to, length) != 0)
        throw CopyFailure{errno};
}

// Room a copy of the source takes: its allocated blocks, never more than its length.
qint64 spaceNeeded(const struct stat &info)
{
    return std::min<qint64>(qint64(info.st_blocks) * 512, info.st_size);
}

} // namespace

void stopCopies()
{
    g_stopped = true;
}

void allowCopies()
{
    g_stopped = false;
}

bool cloneOrCopyOpened(int fd, const struct stat &info, const QString &from, const QString &to, CopyFloor *floor)
{
    const QByteArray destination = QFile::encodeName(to);
    if (!S_ISREG(info.st_mode))
        throw FileError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, from);

    // Owner-only until the content is complete, then the source's permission bits.
    UniqueFd out(
        ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        throw FileError(errno, to);

    const auto fail = [&](int code, const QString &path, const QString &detail = {}) {
        out.close();
        ::unlink(destination.constData());
        return FileError(code, path, detail);
    };

    // Any refusal to clone (other file system, no reflink support, cross-device) means a copy
    // into the destination we already hold, so no other process can slip a file in between.
    const bool cloned = ::ioctl(out.get(), FICLONE, fd) == 0;
    if (!cloned) {
        CopyFloor::Reservation room;
        if (floor) {
            try {
                room = floor->reserve(out.get(), to, spaceNeeded(info));
            } catch (const FileError &refused) {
                throw fail(refused.code(), to, refused.detail());
            }
        }
        try {
            copyBounded(fd, out.get(), info.st_size, room);
        } catch (const CopyFailure &failure) {
            throw fail(failure.code, to);
        }
    }
    if (::fchmod(out.get(), info.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) != 0)
        throw fail(errno, to);
    if (out.close() != 0) {
        const int code = errno;
        ::unlink(destination.constData());
        throw FileError(code, to);
    }
    return cloned;
}

bool cloneOrCopy(const QString &from, const QString &to)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared again for the reads.
    UniqueFd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        throw FileError(errno, from);
    struct stat info {
    };
    if (::fstat(in.get(), &info) != 0)
        throw FileError(errno, from);
    if (!S_ISREG(info.st_mode))
        throw FileError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, from);
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    return cloneOrCopyOpened(in.get(), info, from, to);
}

} // namespace FileCloner

} // namespace tt
