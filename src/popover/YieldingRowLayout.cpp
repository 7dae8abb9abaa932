#include "popover/YieldingRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace tt {

void YieldingRowLayout::setGeometry(const QRect &rect)
{
    if (m_yielding && !m_yielding->isHidden()) {
        const int preferred = m_yielding->sizeHint().width();
        const int least = m_yielding->minimumSizeHint().width();
        // The row's wish less the yielding widget's share of it, at its present cap.
        const int current = std::max(least, std::min(preferred, m_yielding->maximumWidth()));
        const int others = QHBoxLayout::sizeHint().width() - current;
        const int room = rect.width() - others;
        const int cap = room >= preferred ? QWIDGETSIZE_MAX : std::max(least, room);

        if (cap != m_yielding->maximumWidth())
            m_yielding->setMaximumWidth(cap); // invalidates the row, which then uses the new cap
    }
    QHBoxLayout::setGeometry(rect);
}

} // namespace tt
