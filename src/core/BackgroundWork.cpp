#include "core/BackgroundWork.h"

#include "core/WorkPools.h"

#include <QCoreApplication>

namespace tt {

bool settleBackgroundWork(QDeadlineTimer deadline)
{
    // A hash lands and starts a snapshot, whose copy lands and starts an index write: three
    // rounds cover the longest chain.
    for (int round = 0; round < 3; ++round) {
        if (!WorkPools::waitForDone(deadline))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace tt
