#include "core/Paths.h"

#include "core/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <fcntl.h>
#include <linux/limits.h>
#include <pwd.h>
#include <unistd.h>

namespace tt {

namespace {

QString homeDirectory()
{
    return QDir::homePath();
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return homeDirectory() + rest;
    const QByteArray name = user.toLocal8Bit();
    if (const passwd *entry = ::getpwnam(name.constData()))
        return QString::fromLocal8Bit(entry->pw_dir) + rest;
    return path; // an unknown user stays as written, and is then refused as relative
}

// Empty and "." components vanish, ".." removes the one before it.
QStringList standardComponents(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

// The path the kernel has for an open item, every link resolved; none without /proc.
std::optional<QString> openedPath(int fd)
{
    char link[PATH_MAX + 1];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(self.constData(), link, sizeof link - 1);
    if (n <= 0 || link[0] != '/')
        return std::nullopt;
    return QFile::decodeName(QByteArray(link, n));
}

QString joined(const QStringList &parts, qsizetype from, qsizetype to)
{
    QString path;
    for (qsizetype i = from; i < to; ++i)
        path += u'/' + parts[i];
    return path;
}

bool exists(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return ::access(bytes.constData(), F_OK) == 0; // follows links: a dangling one is missing
}

// The first `count` components with every link resolved by the C library; as written when
// that fails.
QString resolvedPrefix(const QStringList &parts, qsizetype count)
{
    QString prefix = count == 0 ? QStringLiteral("/") : joined(parts, 0, count);
    const QByteArray encoded = QFile::encodeName(prefix);
    if (char *resolved = ::realpath(encoded.constData(), nullptr)) {
        prefix = QFile::decodeName(resolved);
        std::free(resolved);
    }
    return prefix;
}

// Up to this many components the existing prefix is found by peeling (fast for ordinary
// paths); longer paths take the walk whose cost grows with the length only.
constexpr qsizetype shortPathComponents = 64;

} // namespace

std::optional<QString> canonicalPath(const QString &input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString expanded = expandTilde(trimmed);
    if (!expanded.startsWith(u'/'))
        return std::nullopt;

    const QStringList parts = standardComponents(expanded);
    qsizetype existing = 0;
    QString result;
    if (parts.size() <= shortPathComponents) {
        // The longest existing prefix, peeling components off the end, then the C library's
        // resolution of it: one lookup of the prefix per step, cheap for paths of a few dozen
        // components.
        existing = parts.size();
        while (existing > 0 && !exists(joined(parts, 0, existing)))
            --existing;
        result = resolvedPrefix(parts, existing);
    } else {
        // Peeling costs time in the square of the path's length. Walk down from the root with
        // one lookup per component, relative to the one before, and ask the kernel for the path
        // of the last one found. Each step follows links, so a dangling link ends the existing
        // part.
        UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        while (at.get() >= 0 && existing < parts.size()) {
            const int next = ::openat(at.get(), QFile::encodeName(parts[existing]).constData(), O_PATH | O_CLOEXEC);
            if (next < 0)
                break;
            at.reset(next);
            ++existing;
        }
        if (at.get() >= 0)
            result = openedPath(at.get()).value_or(QString());
        if (result.isEmpty())
            result = resolvedPrefix(parts, existing); // no /proc
    }
    if (result == u"/")
        result.clear();
    result += joined(parts, existing, parts.size());
    return result.isEmpty() ? QStringLiteral("/") : result;
}

QList<QPair<QString, QString>> &displayPathAliases()
{
    static QList<QPair<QString, QString>> aliases;
    return aliases;
}

QString displayPath(const QString &path)
{
    for (const auto &[prefix, replacement] : displayPathAliases()) {
        if (path.startsWith(prefix))
            return replacement + path.mid(prefix.size());
    }
    const QString home = homeDirectory();
    if (!home.isEmpty() && path.startsWith(home))
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace tt
