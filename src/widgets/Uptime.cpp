#include "widgets/Uptime.h"

namespace tt {

QString uptime(const QDateTime &from, const QDateTime &to)
{
    // Integer division truncates toward zero, as the whole-second count must.
    const qint64 seconds = std::max<qint64>(0, from.msecsTo(to) / 1000);
    if (seconds < 60)
        return QString::number(seconds) + u's';
    if (seconds < 3600)
        return QString::number(seconds / 60) + u'm';
    if (seconds < 86400)
        return QStringLiteral("%1h %2m").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1d %2h").arg(seconds / 86400).arg(seconds % 86400 / 3600);
}

} // namespace tt
