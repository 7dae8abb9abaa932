#include "app/PopoverPlacement.h"

#include <algorithm>

namespace tt {

namespace {
// Room between the icon and the popover's edge.
constexpr int kGap = 4;
} // namespace

QRect popoverGeometry(const QRect &anchor, QSize wanted, const QRect &available)
{
    const int width = std::min(wanted.width(), available.width());
    const int height = std::min(wanted.height(), available.height());
    const bool upwards = anchor.center().y() > available.center().y();

    int x = anchor.center().x() - width / 2;
    int y = upwards ? anchor.top() - kGap - height : anchor.bottom() + 1 + kGap;
    x = std::clamp(x, available.left(), available.left() + available.width() - width);
    y = std::clamp(y, available.top(), available.top() + available.height() - height);
    return QRect(x, y, width, height);
}

} // namespace tt
