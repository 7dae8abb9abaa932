#pragma once

#include <QDeadlineTimer>

namespace tt {

// The one wait for background work before the objects it reports to go away (the end of the
// process, of a render, of a test): waits until the work pools are idle and delivers what their
// jobs posted to this thread, deferred deletes too, in rounds, since a result that lands may
// start more work. True when all of it was done before `deadline`. Main thread, outside any
// event loop of its own.
bool settleBackgroundWork(QDeadlineTimer deadline);

} // namespace tt
