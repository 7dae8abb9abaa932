#pragma once

// What a script waits for: a pause on the controller's clock, the lock server's answer to a
// request sent in process, and a background result such as a file snapshot.

#include "core/Clock.h"
#include "core/WhenFinished.h"
#include "server/HTTPServer.h"

#include <QCoreApplication>
#include <QFuture>

#include <coroutine>
#include <memory>
#include <optional>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// Set once the process is ending: a script suspended at that moment is never resumed, so no
// step runs against services that are being taken down.
bool stopping();
void setStopping();

// Resumes `waiting` unless the process is ending.
void resumeUnlessStopping(std::coroutine_handle<> waiting);

// co_await sleepFor(clock, seconds): a pause on `clock` (the system clock in the program, a
// manual one in tests).
class Sleep
{
public:
    Sleep(Clock &clock, double seconds) : m_clock(clock), m_seconds(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_clock.schedule(m_seconds, [waiting] { resumeUnlessStopping(waiting); });
    }
    void await_resume() const noexcept {}

private:
    Clock &m_clock;
    double m_seconds;
};

inline Sleep sleepFor(Clock &clock, double seconds)
{
    return Sleep(clock, seconds);
}

// co_await send(model, request): routes the request through the controller exactly as the HTTP
// server would, on a connection of its own whose client never leaves, and gives its answer.
class Send
{
public:
    Send(AppModel &model, HTTPRequest request) : m_model(model), m_request(std::move(request)) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting);
    HTTPResponse await_resume() const { return m_state->response.value_or(HTTPResponse{0, {}, {}}); }

private:
    struct State {
        std::optional<HTTPResponse> response;
        std::coroutine_handle<> waiting;
        bool suspended = false;
    };

    AppModel &m_model;
    HTTPRequest m_request;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline Send send(AppModel &model, HTTPRequest request)
{
    return Send(model, std::move(request));
}

// co_await awaitFuture(future): the future's result, delivered on the main thread. The script
// outlives every view, so the application object hears back.
template <typename T> class AwaitFuture
{
public:
    explicit AwaitFuture(QFuture<T> future) : m_future(std::move(future)) {}
    bool await_ready() const { return m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        whenFinished(QCoreApplication::instance(), m_future,
                     [waiting](const QFuture<T> &) { resumeUnlessStopping(waiting); });
    }
    T await_resume() const
    {
        if constexpr (!std::is_void_v<T>)
            return m_future.result();
    }

private:
    QFuture<T> m_future;
};

template <typename T> AwaitFuture<T> awaitFuture(QFuture<T> future)
{
    return AwaitFuture<T>(std::move(future));
}

} // namespace tt::UIRender
