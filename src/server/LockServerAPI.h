#pragma once

#include "core/Json.h"
#include "server/ConnectionContext.h"
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"
#include "server/Reply.h"

#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace tt {

class AppModel;

// The protocol agents speak with the controller: "/health", "/acquire", "/release", "/reset"
// and "/status", every parameter in the URL query, every answer a JSON object. Runs on the main
// thread against the controller's services; keeps no state of its own beyond the acquires it
// has not answered yet.
class LockServerAPI
{
public:
    explicit LockServerAPI(AppModel &model);
    ~LockServerAPI();

    // Routes one request and answers it through `reply` (an acquire may wait up to its timeout
    // first; "/status" is written on a worker thread).
    void handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                std::shared_ptr<Reply> reply);

    // The server is stopping: every acquire not answered yet gets Reply::shuttingDown() with its
    // file and, when another agent holds it, the holder; the waiting ones leave their queues.
    void answerPendingAcquires();

    // The wait an acquire asks for: the whole text in decimal notation, else 90; then clamped
    // to 0-600.
    static double acquireTimeout(const std::optional<QString> &text);
    // True for a Host header that names 127.0.0.1, localhost or [::1], with or without a port.
    static bool isLoopbackHost(const QString &host);

private:
    struct PendingAcquire {
        std::weak_ptr<Reply> reply;
        QString file;
        QUuid ticket;
        bool granted = false; // the lock is this request's own while its grant is finished
    };

    void handleAcquire(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                       std::shared_ptr<Reply> reply);
    void finishGrant(const QString &file, const QString &agent, double waited, bool reentrant, bool judgeContent,
                     std::shared_ptr<Reply> reply);
    HTTPResponse handleRelease(const HTTPRequest &request);
    void answerStatus(std::shared_ptr<Reply> reply);
    Json grantAnswer(const QString &file, const QString &agent, double waited, bool reentrant) const;
    void rememberPending(std::shared_ptr<PendingAcquire> pending);

    AppModel &m_model;
    std::vector<std::shared_ptr<PendingAcquire>> m_pending; // answered ones are dropped now and then
    std::size_t m_pruneAt = 64;
    // "/status" answers are written here, a few at a time, so that pollers cannot take every core.
    QThreadPool m_statusWriters;
};

} // namespace tt
