#pragma once

#include <QDateTime>
#include <QString>

namespace tt {

// The one compact duration of the interface: "42s", "12m", "3h 7m", "2d 5h"; truncated whole
// seconds from `from` to `to`, 0 when `to` comes first. Unit letters are never localised.
QString uptime(const QDateTime &from, const QDateTime &to);

} // namespace tt
