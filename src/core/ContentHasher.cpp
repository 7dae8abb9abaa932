#include "core/ContentHasher.h"

#include "core/UuidText.h"

#include <QFile>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tt::ContentHasher {

namespace {

QString marker(const char *prefix)
{
    return QLatin1String(prefix) + uuidText(QUuid::createUuid());
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// OpenSSL frees its global tables from an exit handler by default. A pool thread that hashed
// frees its own digest state as it ends, and the pool's threads are only waited for until
// they finish running, not until they are gone: the two frees race at exit and corrupt the
// heap. The tables stay until the process is gone instead. Must precede every other use.
void keepDigestTablesUntilExit()
{
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    Q_UNUSED(initialised);
}

enum class ReadResult { hashed, unreadable, large };

// Streams the file through the digest in blocks: the same SHA-256 as one read of the whole
// content, without first faulting in a buffer as large as the file.
ReadResult digestFile(int fd, unsigned char *digest)
{
    keepDigestTablesUntilExit();
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return ReadResult::unreadable;
    constexpr std::size_t blockSize = 1 << 20;
    static thread_local std::vector<unsigned char> buffer(blockSize);
    qint64 total = 0;
    for (;;) {
        // From the start whatever the file position: the descriptor may be a capture's too.
        const ssize_t n = ::pread(fd, buffer.data(), blockSize, total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::unreadable;
        }
        if (n == 0)
            break;
        total += n;
        if (total > maxHashedSize) // grew while being read
            return ReadResult::large;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            return ReadResult::unreadable;
    }
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32)
        return ReadResult::unreadable;
    return ReadResult::hashed;
}

} // namespace

QString hash(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(native.constData(), &info) != 0)
        return QLatin1String(absent);
    if (!S_ISREG(info.st_mode))
        return marker("special-");
    if (info.st_size > maxHashedSize)
        return marker("large-");

    // O_NONBLOCK: should the path turn into a FIFO after the check, open must not wait for a
    // writer. It has no effect on regular files.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return marker("unreadable-");
    FdCloser closer{fd};
    struct stat opened {
    };
    if (::fstat(fd, &opened) != 0)
        return marker("unreadable-");
    return hashOpened(fd, opened);
}

QString hashOpened(int fd, const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return marker("special-");
    if (info.st_size > maxHashedSize)
        return marker("large-");
    unsigned char digest[32];
    switch (digestFile(fd, digest)) {
    case ReadResult::unreadable: return marker("unreadable-");
    case ReadResult::large: return marker("large-");
    case ReadResult::hashed: break;
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    QString text(64, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i) {
        text[2 * i] = QLatin1Char(hexDigits[digest[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(hexDigits[digest[i] & 0x0f]);
    }
    return text;
}

} // namespace tt::ContentHasher
