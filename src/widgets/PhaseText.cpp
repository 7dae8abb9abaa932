#include "widgets/PhaseText.h"

#include "core/Localization.h"
#include "widgets/PathText.h"

namespace tt {

QString queuingStatusText(const QList<QueuedRequest> &queue, const QHash<QString, FileLock> &locks)
{
    if (queue.isEmpty())
        return L("An agent is waiting for a file.");
    const QueuedRequest &first = queue.first();
    const auto lock = locks.constFind(first.path);
    const QString holder = lock != locks.constEnd() ? lock->agent : L("another agent");
    return L("%@ is waiting for %@ to finish %@.", first.agent, holder, lastPathComponent(first.path));
}

QString trippedStatusText(const std::optional<LoopDetector::Verdict> &verdict, const std::optional<QString> &reason)
{
    const QString why = verdict ? verdict->localized() : reason ? *reason : L("Edit loop detected");
    return L("%@. Every edit is blocked until you reset.", why);
}

} // namespace tt
