#include "core/SnapshotJournal.h"

#include "core/Json.h"
#include "core/SnapshotFolderFiles.h"
#include "core/SnapshotRecordJson.h"
#include "core/UuidText.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tt {

namespace {

// Lines pile up only while the index cannot be written; a journal far larger is not one of ours.
constexpr qint64 maxJournalBytes = qint64(64) << 20;

std::optional<SnapshotJournal::Entry> decodeLine(const QByteArray &line)
{
    const Json object = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    SnapshotJournal::Entry entry;
    if (object.size() == 1 && object.contains("drop")) {
        const Json &id = object["drop"];
        if (!id.is_string() || id.get<std::string>().size() != 36)
            return std::nullopt;
        entry.dropped = QUuid::fromString(toQString(id.get<std::string>()));
        if (entry.dropped.isNull())
            return std::nullopt;
        return entry;
    }
    entry.added = SnapshotRecordJson::decode(object);
    if (!entry.added)
        return std::nullopt;
    return entry;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

SnapshotJournal::SnapshotJournal(const QString &directory)
    : m_directory(directory), m_path(directory + QLatin1Char('/') + QLatin1String(fileName))
{
}

SnapshotJournal::~SnapshotJournal() = default;

SnapshotJournal::Read SnapshotJournal::read()
{
    Read read;
    const SnapshotFolderFiles::Read file =
        SnapshotFolderFiles::read(m_path, maxJournalBytes, QStringLiteral("a journal"));
    read.missing = file.missing;
    read.problem = file.problem;
    if (!read.problem.isEmpty() || read.missing)
        return read;
    const qsizetype complete = file.content.lastIndexOf('\n') + 1;
    for (qsizetype start = 0; start < complete;) {
        const qsizetype end = file.content.indexOf('\n', start);
        auto entry = decodeLine(file.content.mid(start, end - start));
        if (!entry) {
            read.entries.clear();
            read.problem = QStringLiteral("damaged journal");
            return read;
        }
        read.entries.push_back(std::move(*entry));
        start = end + 1;
    }
    // Opened now, so that its length is what the next fold takes out.
    const std::lock_guard lock(m_mutex);
    if (openLocked() && m_length > complete && ::ftruncate(m_fd.get(), complete) == 0)
        m_length = complete;
    return read;
}

void SnapshotJournal::setAside(const QString &problem)
{
    const std::lock_guard lock(m_mutex);
    m_fd.reset();
    m_length = 0;
    SnapshotFolderFiles::setAside(m_path, problem);
}

bool SnapshotJournal::append(const QByteArray &lines)
{
    const std::lock_guard lock(m_mutex);
    if (!openLocked())
        return false;
    if (writeAll(m_fd.get(), lines)) {
        m_length += lines.size();
        return true;
    }
    // A part of a line would join the next append into one damaged line.
    if (::ftruncate(m_fd.get(), m_length) != 0)
        m_fd.reset(); // reopened, and its true length read, by the next append
    return false;
}

qint64 SnapshotJournal::length() const
{
    const std::lock_guard lock(m_mutex);
    return m_length;
}

bool SnapshotJournal::foldUpTo(qint64 length)
{
    const std::lock_guard lock(m_mutex);
    if (length <= 0)
        return true;
    if (!openLocked())
        return false;
    if (length >= m_length) {
        if (::ftruncate(m_fd.get(), 0) != 0)
            return false;
        m_length = 0;
        return true;
    }
    // Lines were appended since the index text was made: they go on in a journal of their own,
    // which replaces this one in one step.
    QByteArray tail(m_length - length, Qt::Uninitialized);
    for (qsizetype done = 0; done < tail.size();) {
        const ssize_t n = ::pread(m_fd.get(), tail.data() + done, std::size_t(tail.size() - done), length + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    const QByteArray temporary =
        QFile::encodeName(m_directory + QStringLiteral("/.index.journal-") + uuidText(QUuid::createUuid()));
    UniqueFd fd(::open(temporary.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.isOpen())
        return false;
    if (!writeAll(fd.get(), tail) || ::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    m_fd = std::move(fd);
    m_length = tail.size();
    return true;
}

bool SnapshotJournal::openLocked()
{
    if (m_fd.isOpen())
        return true;
    m_fd.reset(::open(QFile::encodeName(m_path).constData(),
                      O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!m_fd.isOpen())
        return false;
    struct stat info {
    };
    if (::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_fd.reset();
        return false;
    }
    m_length = info.st_size;
    return true;
}

QByteArray SnapshotJournal::addedLine(const QByteArray &recordText)
{
    return recordText + '\n';
}

QByteArray SnapshotJournal::droppedLine(const QUuid &id)
{
    return QByteArrayLiteral("{\"drop\":\"") + uuidText(id).toLatin1() + QByteArrayLiteral("\"}\n");
}

} // namespace tt
