#include "server/Reply.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace tt {

Reply::Reply(Sink sink, std::shared_ptr<ConnectionContext> context)
    : m_sink(std::move(sink)), m_context(std::move(context)), m_home(QThread::currentThread())
{
}

Reply::~Reply()
{
    if (!m_answered.exchange(true))
        hand(shuttingDown());
}

void Reply::send(HTTPResponse response)
{
    if (!m_answered.exchange(true))
        hand(std::move(response));
}

void Reply::hand(HTTPResponse response)
{
    if (m_context)
        m_context->clearCallback();
    if (!m_sink)
        return;
    if (QThread::currentThread() == m_home) {
        m_sink(std::move(response));
        return;
    }
    // The sink touches its thread's objects (a connection) only there.
    if (QAbstractEventDispatcher *home = QAbstractEventDispatcher::instance(m_home)) {
        QMetaObject::invokeMethod(
            home, [sink = std::move(m_sink), response = std::move(response)] { sink(response); }, Qt::QueuedConnection);
    }
}

HTTPResponse Reply::shuttingDown(const std::optional<QString> &file, const std::optional<QString> &holder)
{
    Json body = {{"status", "SHUTTING_DOWN"}, {"message", "TaviTrelvo is stopping; the file was not locked"}};
    if (file)
        body["file"] = toStd(*file);
    if (holder)
        body["holder"] = toStd(*holder);
    return HTTPResponse::json(503, body);
}

} // namespace tt
