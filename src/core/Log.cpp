#include "core/Log.h"

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace tt::Log {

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

} // namespace tt::Log
