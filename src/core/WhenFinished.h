#pragma once

// The one way background work comes back to the main thread: a result is handed over on the
// receiver's thread, or not at all when the receiver is gone by then.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace tt {

// Calls `done(future)` on `receiver`'s thread once `future` has finished (cancelled counts),
// unless `receiver` has been destroyed first; call it on that thread. The watcher is a child of
// the receiver, never a QFuture::then(receiver, ...) continuation: Qt 6.4 asserts when such a
// context dies before the work ends. Code that must hear back whatever view goes away passes
// the application object.
template <typename T, typename Done> void whenFinished(QObject *receiver, const QFuture<T> &future, Done done)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

// Runs `work` on `pool` and hands what it returns to `done` on `receiver`'s thread, as
// whenFinished does.
template <typename Work, typename Done> void runThen(QObject *receiver, QThreadPool *pool, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    whenFinished(receiver, QtConcurrent::run(pool, std::move(work)),
                 [done = std::move(done)](const QFuture<Result> &finished) mutable {
                     if constexpr (std::is_void_v<Result>)
                         done();
                     else
                         done(finished.result());
                 });
}

} // namespace tt
