#include "render/Await.h"

#include "server/AppModel.h"

#include <QThread>

namespace tt::UIRender {

namespace {
bool g_stopping = false;
}

bool stopping()
{
    return g_stopping;
}

void setStopping()
{
    g_stopping = true;
}

void resumeUnlessStopping(std::coroutine_handle<> waiting)
{
    if (!g_stopping)
        waiting.resume();
}

bool Send::await_suspend(std::coroutine_handle<> waiting)
{
    m_state->waiting = waiting;
    m_model.handle(m_request, std::make_shared<ConnectionContext>(), [state = m_state](HTTPResponse response) {
        // The router answers on the main thread; an answer from elsewhere is moved there.
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app,
                [state, response = std::move(response)] {
                    state->response = response;
                    if (state->suspended)
                        resumeUnlessStopping(state->waiting);
                },
                Qt::QueuedConnection);
            return;
        }
        state->response = std::move(response);
        if (state->suspended)
            resumeUnlessStopping(state->waiting);
    });
    // An answer given before handle() returned resumes the script at once, without suspending.
    if (m_state->response)
        return false;
    m_state->suspended = true;
    return true;
}

} // namespace tt::UIRender
