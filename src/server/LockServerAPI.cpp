#include "server/LockServerAPI.h"

#include "core/Localization.h"
#include "core/NumberText.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "server/AppModel.h"
#include "server/StatusSnapshot.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unistd.h>

namespace tt {

namespace {

constexpr double defaultTimeout = 90;
constexpr double maxTimeout = 600;

HTTPResponse answer(int status, const Json &body)
{
    return HTTPResponse::json(status, body);
}

HTTPResponse forbidden()
{
    return answer(403, {{"status", "FORBIDDEN"}, {"message", "Browser requests are not accepted"}});
}

HTTPResponse badFile()
{
    return answer(400, {{"status", "BAD_REQUEST"}, {"message", "file must be an absolute path"}});
}

// Longer than the system's own path limit or cut by a NUL byte: no file a system call could name.
constexpr qsizetype maxFileBytes = 4096;

HTTPResponse unusableFile()
{
    return answer(
        400, {{"status", "BAD_REQUEST"}, {"message", "file must be at most 4096 bytes long and must not contain NUL"}});
}

bool isUnusableFile(const QString &file)
{
    return file.contains(QChar(0)) || QFile::encodeName(file).size() > maxFileBytes;
}

// A browser marks what a page sends: a Referer names the page, and Sec-Fetch-Site is "none"
// only for what the user typed or bookmarked. Requests of a page without CORS (images, scripts,
// no-cors fetches) carry no Origin, so these are what gives them away.
bool comesFromAPage(const HTTPRequest &request)
{
    if (request.headers.contains(QStringLiteral("referer")))
        return true;
    const auto site = request.headers.find(QStringLiteral("sec-fetch-site"));
    return site != request.headers.end() && *site != u"none";
}

std::optional<QString> parameter(const HTTPRequest &request, const char *name)
{
    const auto it = request.query.find(QString::fromLatin1(name));
    if (it == request.query.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Whole seconds of a non-negative duration, saturating instead of overflowing.
std::int64_t wholeSeconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    if (seconds >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

std::int64_t wholeMilliseconds(double seconds)
{
    return wholeSeconds(seconds * 1000);
}

QString trippedMessage(const QString &reason)
{
    return QStringLiteral("Trelvo Deployed: ") + reason +
           QStringLiteral(". Stop editing and ask the user to review; they must press Reset Trelvo.");
}

} // namespace

LockServerAPI::LockServerAPI(AppModel &model) : m_model(model)
{
    m_statusWriters.setMaxThreadCount(2);
}

LockServerAPI::~LockServerAPI()
{
    // The writers hold their own copies of the state; only their answers are waited for.
    m_statusWriters.waitForDone();
}

double LockServerAPI::acquireTimeout(const std::optional<QString> &text)
{
    const std::optional<double> parsed = text ? parseDecimal(*text) : std::nullopt;
    const double value = parsed.value_or(defaultTimeout);
    return std::clamp(value, 0.0, maxTimeout);
}

bool LockServerAPI::isLoopbackHost(const QString &host)
{
    QStringView name(host);
    QStringView port;
    if (name.startsWith(u'[')) {
        const qsizetype close = name.indexOf(u']');
        if (close < 0)
            return false;
        port = name.mid(close + 1);
        name = name.left(close + 1);
    } else if (const qsizetype colon = name.indexOf(u':'); colon >= 0) {
        port = name.mid(colon);
        name = name.left(colon);
    }
    if (!port.isEmpty()) {
        if (!port.startsWith(u':'))
            return false;
        for (QChar c : port.mid(1)) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return name == u"127.0.0.1" || name.compare(u"localhost", Qt::CaseInsensitive) == 0 || name == u"[::1]";
}

void LockServerAPI::handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                           std::shared_ptr<Reply> reply)
{
    // A web page can reach 127.0.0.1 too: refuse anything a browser marks as cross-origin, and
    // same-origin requests of a page whose own name was rebound to this address, which carry
    // that name as Host.
    if (request.headers.contains(QStringLiteral("origin")) || comesFromAPage(request))
        return reply->send(forbidden());
    if (const auto host = request.headers.find(QStringLiteral("host"));
        host != request.headers.end() && !isLoopbackHost(*host))
        return reply->send(forbidden());

    if (request.method != u"GET" && request.method != u"POST")
        return reply->send(answer(405, {{"status", "METHOD_NOT_ALLOWED"}}));

    if (request.path == u"/health") {
        return reply->send(answer(
            200,
            {{"status", "OK"}, {"app", "TaviTrelvo"}, {"version", appVersion}, {"pid", std::int64_t(::getpid())}}));
    }
    if (request.path == u"/acquire")
        return handleAcquire(request, context, reply);
    if (request.path == u"/release")
        return reply->send(handleRelease(request));
    if (request.path == u"/reset") {
        m_model.engine().reset();
        return reply->send(answer(200, {{"status", "ARMED"}}));
    }
    if (request.path == u"/status")
        return answerStatus(std::move(reply));

    reply->send(answer(404, {{"status", "NOT_FOUND"},
                             {"endpoints", Json::array({"/acquire", "/release", "/reset", "/status", "/health"})}}));
}

void LockServerAPI::handleAcquire(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                                  std::shared_ptr<Reply> reply)
{
    const QString given = parameter(request, "file").value_or(QString());
    if (isUnusableFile(given))
        return reply->send(unusableFile());
    const std::optional<QString> file = canonicalPath(given);
    if (!file)
        return reply->send(badFile());
    const QString agent = nonEmpty(parameter(request, "agent")).value_or(QStringLiteral("unknown-agent"));
    const std::optional<QString> session = nonEmpty(parameter(request, "session"));
    const double timeout = acquireTimeout(parameter(request, "timeout"));
    // A shell command's output file (a log, a build product) is often written again unchanged or
    // back to an earlier version: that is not agents editing in circles, so only the rate rule
    // watches it.
    const bool judgeContent = parameter(request, "writer") != u"shell";
    const QUuid ticket = QUuid::createUuid();
    auto pending = std::make_shared<PendingAcquire>(PendingAcquire{reply, *file, ticket});
    rememberPending(pending);

    // The callback may come from any thread; the cancel itself runs on the main thread.
    QPointer<AppModel> model(&m_model);
    if (context) {
        context->onClientGone([model, ticket] {
            if (!model)
                return;
            QMetaObject::invokeMethod(
                model.data(),
                [model, ticket] {
                    if (model)
                        model->engine().cancel(ticket);
                },
                Qt::QueuedConnection);
        });
    }

    m_model.engine().acquire(
        agent, session, *file, timeout, ticket,
        [this, model, file = *file, agent, timeout, judgeContent, reply,
         pending](const AcquireOutcome &outcome) mutable {
            switch (outcome.kind) {
            case AcquireOutcome::Kind::tripped:
                return reply->send(answer(423, {{"status", "TRIPPED"},
                                                {"file", toStd(file)},
                                                {"message", toStd(trippedMessage(outcome.reason))}}));
            case AcquireOutcome::Kind::timeout:
                return reply->send(
                    answer(408, {{"status", "TIMEOUT"},
                                 {"file", toStd(file)},
                                 {"holder", toStd(outcome.holder)},
                                 {"message", toStd(outcome.holder + QStringLiteral(" still holds the lock after ") +
                                                   QString::number(wholeSeconds(timeout)) + QStringLiteral("s"))}}));
            case AcquireOutcome::Kind::cancelled:
                return reply->send(answer(499, {{"status", "CANCELLED"}, {"file", toStd(file)}}));
            case AcquireOutcome::Kind::granted:
                pending->granted = true;
                // The engine answers `cancelled` only while it is being destroyed; a grant means
                // the controller is alive.
                if (model)
                    finishGrant(file, agent, outcome.waited, outcome.reentrant, judgeContent, std::move(reply));
                return;
            }
        });
}

void LockServerAPI::finishGrant(const QString &file, const QString &agent, double waited, bool reentrant,
                                bool judgeContent, std::shared_ptr<Reply> reply)
{
    // The lock is held meanwhile; other requests are served while the file is hashed and
    // copied, in one background job. The loop detector sees the hash before anything is kept or
    // answered; a verdict discards the copy. The answer goes once the copy is complete, without
    // waiting for the index.
    m_model.snapshots().captureChecked(
        file, agent,
        [this, file, agent, judgeContent, reply](const QString &hash) {
            if (!judgeContent)
                return true;
            const auto verdict = m_model.engine().noteContent(file, hash, agent);
            if (!verdict)
                return true;
            m_model.engine().release(file, agent, std::nullopt);
            reply->send(answer(423, {{"status", "TRIPPED"},
                                     {"file", toStd(file)},
                                     {"kind", toStd(LoopDetector::Verdict::kindName(verdict->kind))},
                                     {"message", toStd(trippedMessage(verdict->reason))}}));
            return false;
        },
        [this, file, agent, waited, reentrant, reply](const std::optional<SnapshotRecord> &record) {
            Json body = grantAnswer(file, agent, waited, reentrant);
            if (record) {
                m_model.activity().record(ActivityEvent::Kind::snapshot, agent, file,
                                          record->isClone ? L("reflink clone") : L("copy"));
                body["snapshot"] = toStd(record->snapshotPath);
                body["snapshot_clone"] = record->isClone;
            }
            reply->send(answer(200, body));
        });
}

Json LockServerAPI::grantAnswer(const QString &file, const QString &agent, double waited, bool reentrant) const
{
    return {{"status", "GRANTED"},    {"file", toStd(file)},
            {"agent", toStd(agent)},  {"waited_ms", wholeMilliseconds(waited)},
            {"reentrant", reentrant}, {"expires_in", wholeSeconds(m_model.options().lockTTL)}};
}

HTTPResponse LockServerAPI::handleRelease(const HTTPRequest &request)
{
    const QString given = parameter(request, "file").value_or(QString());
    if (isUnusableFile(given))
        return unusableFile();
    const std::optional<QString> file = canonicalPath(given);
    if (!file)
        return badFile();
    const ReleaseOutcome outcome =
        m_model.engine().release(*file, parameter(request, "agent"), nonEmpty(parameter(request, "session")));
    switch (outcome.kind) {
    case ReleaseOutcome::Kind::released: return answer(200, {{"status", "RELEASED"}, {"file", toStd(*file)}});
    case ReleaseOutcome::Kind::notLocked: return answer(200, {{"status", "NOT_LOCKED"}, {"file", toStd(*file)}});
    case ReleaseOutcome::Kind::notOwner: break;
    }
    return answer(409, {{"status", "NOT_OWNER"}, {"file", toStd(*file)}, {"holder", toStd(outcome.holder)}});
}

void LockServerAPI::answerStatus(std::shared_ptr<Reply> reply)
{
    // With thousands of locks the answer takes milliseconds to write: only the copy of the state
    // is taken here, between acquires.
    auto snapshot = std::make_shared<const StatusSnapshot>(StatusSnapshot::take(m_model));
    m_statusWriters.start([snapshot = std::move(snapshot), reply = std::move(reply)] {
        reply->send(answer(200, snapshot->statusJSON()));
    });
}

void LockServerAPI::rememberPending(std::shared_ptr<PendingAcquire> pending)
{
    if (m_pending.size() >= m_pruneAt) {
        std::erase_if(m_pending, [](const std::shared_ptr<PendingAcquire> &each) {
            const std::shared_ptr<Reply> reply = each->reply.lock();
            return !reply || reply->answered();
        });
        m_pruneAt = std::max<std::size_t>(64, 2 * m_pending.size());
    }
    m_pending.push_back(std::move(pending));
}

void LockServerAPI::answerPendingAcquires()
{
    TrelvoEngine &engine = m_model.engine();
    for (const std::shared_ptr<PendingAcquire> &pending : std::exchange(m_pending, {})) {
        const std::shared_ptr<Reply> reply = pending->reply.lock();
        if (!reply || reply->answered())
            continue;
        std::optional<QString> holder;
        if (const std::optional<FileLock> lock = engine.lock(pending->file); lock && !pending->granted)
            holder = lock->agent;
        reply->send(Reply::shuttingDown(pending->file, holder));
        // Nothing may be handed to a request that has been told the file is not locked.
        if (!pending->granted)
            engine.cancel(pending->ticket);
    }
}

} // namespace tt
