#include "popover/YieldingRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace tt {

namespace {

void capWidth(QWidget *widget, int cap)
{
    if (cap != widget->maximumWidth())
        widget->setMaximumWidth(cap); // invalidates the row, which then uses the new cap
}

} // namespace

// The width the row counts for one of its widgets at the widget's present cap.
int YieldingRowLayout::countedWidth(QWidget *widget) const
{
    const int index = indexOf(widget);
    return index < 0 ? 0 : itemAt(index)->sizeHint().width();
}

void YieldingRowLayout::setGeometry(const QRect &rect)
{
    if (m_yielding && !m_yielding->isHidden()) {
        QWidget *partner = m_partner && !m_partner->isHidden() ? m_partner.data() : nullptr;
        const int preferred = m_yielding->sizeHint().width();
        const int least = m_yielding->minimumSizeHint().width();
        const int partnerPreferred = partner ? partner->sizeHint().width() : 0;
        // What the rest of the row leaves for the yielding widget and its partner.
        const int others =
            QHBoxLayout::sizeHint().width() - countedWidth(m_yielding) - (partner ? countedWidth(partner) : 0);
        const int room = rect.width() - others;
        int cap = QWIDGETSIZE_MAX;
        int partnerCap = QWIDGETSIZE_MAX;
        if (room < preferred + partnerPreferred) {
            const int keep = std::min(preferred, std::max(room - partnerPreferred, room / 2));
            cap = std::max(least, keep);
            if (partner)
                partnerCap = std::max(partner->minimumSizeHint().width(), room - cap);
        }
        capWidth(m_yielding, cap);
        if (partner)
            capWidth(partner, partnerCap);
    }
    QHBoxLayout::setGeometry(rect);
}

} // namespace tt
