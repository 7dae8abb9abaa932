#pragma once

#include <QDateTime>
#include <QString>

namespace tt {

// "2 minutes ago", "yesterday": a named, wide relative date in the interface language (ICU).
QString relativeDateText(const QDateTime &date, const QDateTime &now);

} // namespace tt
