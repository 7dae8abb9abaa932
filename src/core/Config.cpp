#include "core/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/limits.h>
#include <pwd.h>
#include <unistd.h>

namespace tt {

namespace {

std::optional<std::uint16_t> parsePort(const QString &text)
{
    QStringView digits(text);
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    // Leading zeros are fine ("08080" is 8080); only the value must fit in 16 bits.
    unsigned value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c.unicode() - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

QString directoryPath(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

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

class PathHandle
{
public:
    explicit PathHandle(int fd) : m_fd(fd) {}
    ~PathHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PathHandle(const PathHandle &) = delete;
    PathHandle &operator=(const PathHandle &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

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

std::optional<qint64> parseByteSize(const QString &text)
{
    QStringView digits(text);
    int shift = 0;
    if (!digits.isEmpty()) {
        switch (digits.back().unicode()) {
        case u'K': shift = 10; break;
        case u'M': shift = 20; break;
        case u'G': shift = 30; break;
        case u'T': shift = 40; break;
        default: break;
        }
        if (shift != 0)
            digits.chop(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    constexpr qint64 maximum = qint64(1) << 62;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > maximum)
            return std::nullopt;
    }
    if (value > (maximum >> shift))
        return std::nullopt;
    return value << shift;
}

std::optional<double> parseDecimal(const QString &text)
{
    // Digits with an optional sign, fraction and exponent, nothing around them: no white space,
    // no hexadecimal, no "nan" or "inf".
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    errno = 0;
    const double value = std::strtod(bytes.constData(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt; // "1e400"
    return value;
}

QString LaunchOptions::defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/TaviTrelvo"));
}

LaunchOptions LaunchOptions::parse(const QStringList &argv, const QMap<QString, QString> &env)
{
    LaunchOptions options;

    if (auto it = env.find(QStringLiteral("TAVITRELVO_PORT")); it != env.end()) {
        if (auto port = parsePort(*it)) {
            options.port = *port;
            options.portIsExplicit = true;
        }
    }
    if (auto it = env.find(QStringLiteral("TAVITRELVO_DATA_DIR")); it != env.end() && !it->isEmpty())
        options.dataDir = directoryPath(*it);
    if (env.value(QStringLiteral("TAVITRELVO_NO_NOTIFY")) == u"1")
        options.notificationsEnabled = false;

    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString &arg = argv[i];
        if (arg == u"--headless") {
            options.headless = true;
        } else if (arg == u"--no-notify") {
            options.notificationsEnabled = false;
        } else if (arg == u"--port" || arg == u"--preferred-port" || arg == u"--lock-ttl" || arg == u"--data-dir" ||
                   arg == u"--snapshot-limit") {
            if (i + 1 >= argv.size())
                break;
            const QString &value = argv[++i];
            if (arg == u"--port" || arg == u"--preferred-port") {
                if (auto port = parsePort(value)) {
                    options.port = *port;
                    options.portIsExplicit = arg == u"--port";
                }
            } else if (arg == u"--lock-ttl") {
                if (auto seconds = parseDecimal(value); seconds && *seconds > 0)
                    options.lockTTL = *seconds;
            } else if (arg == u"--snapshot-limit") {
                if (auto bytes = parseByteSize(value))
                    options.snapshotLimit = *bytes;
            } else {
                options.dataDir = directoryPath(value);
            }
        }
    }
    return options;
}

LaunchOptions LaunchOptions::fromProcess(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QMap<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    return parse(arguments, env);
}

std::vector<std::uint16_t> LaunchOptions::candidatePorts() const
{
    if (portIsExplicit)
        return {port};
    std::vector<std::uint16_t> ports;
    for (unsigned candidate = port; candidate <= 65535 && candidate < unsigned(port) + 16; ++candidate)
        ports.push_back(static_cast<std::uint16_t>(candidate));
    return ports;
}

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
        PathHandle at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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

namespace Log {

QString escapeControls(const QString &text)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (QChar c : text) {
        if (!isControl(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default: escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QByteArray line(const QString &message, const QTime &localTime)
{
    // Agents name themselves and their files: a line feed or an escape sequence in a value must
    // neither start a forged line nor reach the terminal raw.
    return (QStringLiteral("[TaviTrelvo ") + localTime.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("] ") +
            escapeControls(message) + u'\n')
        .toUtf8();
}

void info(const QString &message)
{
    // localtime_r reads the time zone once per process; QTime::currentTime() re-checks it on
    // every call, which costs more than the rest of a log line.
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    ::localtime_r(&now.tv_sec, &local);
    const QTime time(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(now.tv_nsec / 1000000));
    const QByteArray bytes = line(message, time);
    // One write per line so lines from several threads never interleave; a failure is ignored.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}

} // namespace Log

} // namespace tt
