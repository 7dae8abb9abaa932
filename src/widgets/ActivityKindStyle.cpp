#include "widgets/ActivityKindStyle.h"

#include <QLocale>

namespace tt {

QString activityKindLabel(ActivityEvent::Kind kind)
{
    return ActivityEvent::rawValue(kind);
}

ColorRole activityKindColor(ActivityEvent::Kind kind)
{
    using Kind = ActivityEvent::Kind;
    switch (kind) {
    case Kind::grant: return ColorRole::green;
    case Kind::queue: return ColorRole::orange;
    case Kind::release: return ColorRole::secondaryLabel;
    case Kind::expire: return ColorRole::orange;
    case Kind::timeout: return ColorRole::orange;
    case Kind::trip: return ColorRole::red;
    case Kind::reset: return ColorRole::blue;
    case Kind::snapshot: return ColorRole::purple;
    case Kind::rewind: return ColorRole::blue;
    }
    return ColorRole::secondaryLabel;
}

bool activityNamesFile(ActivityEvent::Kind kind)
{
    return kind != ActivityEvent::Kind::trip && kind != ActivityEvent::Kind::reset;
}

QString activityTimeText(const QDateTime &at)
{
    static const QLocale posix(QLocale::C);
    return posix.toString(at.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
}

} // namespace tt
