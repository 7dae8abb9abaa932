#pragma once

#include "core/FileLock.h"
#include "core/LoopDetector.h"
#include "core/QueuedRequest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tt {

// The status lines the tray popover's banner and the main window's overview both show for a
// queuing or tripped engine. (Each words the calm state its own way.)

// Who waits for whom, on which file: the first waiter of `queue` and the holder of its file in
// `locks` ("another agent" when the file is no longer held).
QString queuingStatusText(const QList<QueuedRequest> &queue, const QHash<QString, FileLock> &locks);
// Why the engine tripped (the loop detector's verdict, else the stated reason, else a generic
// one) and that every edit is blocked until a reset.
QString trippedStatusText(const std::optional<LoopDetector::Verdict> &verdict, const std::optional<QString> &reason);

} // namespace tt
