#include "core/SnapshotFileName.h"

#include "core/UuidText.h"

#include <QFileInfo>
#include <QLocale>

namespace tt::SnapshotFileName {

QString stamp(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

QString of(const QDateTime &date, const QUuid &id, const QString &originalPath)
{
    return stamp(date) + QLatin1Char('-') + uuidText(id).left(8) + QLatin1Char('-') +
           QFileInfo(originalPath).fileName();
}

} // namespace tt::SnapshotFileName
