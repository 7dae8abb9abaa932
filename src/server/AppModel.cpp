#include "server/AppModel.h"

#include "core/Localization.h"
#include "core/Log.h"
#include "core/PrivateFolder.h"
#include "core/WhenFinished.h"
#include "server/LockServerAPI.h"
#include "server/PortFile.h"

#include <QPointer>
#include <QPromise>
#include <QSettings>

#include <chrono>

namespace tt {

namespace {

// How long the answers of a stopping server may take to be written: they are small, so only a
// client that does not read can take this long.
constexpr std::chrono::milliseconds shutdownWriteBudget{500};

// The stored preference when it is a boolean; the settings file keeps booleans as text.
std::optional<bool> storedBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
    }
    return std::nullopt;
}

} // namespace

AppModel::AppModel(const LaunchOptions &options, QObject *parent) : AppModel(options, Platform{}, parent)
{
}

AppModel::AppModel(const LaunchOptions &options, Platform platform, QObject *parent)
    : QObject(parent), m_clock(platform.clock ? *platform.clock : Clock::system())
{
    m_activity = std::make_unique<ActivityLog>(m_clock, ActivityLog::defaultCapacity);
    m_serverState = ServerState::starting();
    m_options = options;
    m_engine = std::make_unique<TrelvoEngine>(m_options.lockTTL, m_clock);
    // The data folder holds the port file the agents trust and copies of their files: owner-only.
    makePrivateFolder(m_options.dataDir);
    m_snapshots = std::make_unique<SnapshotStore>(m_options.dataDir + QStringLiteral("/Snapshots"));
    m_snapshots->setSizeLimit(m_options.snapshotLimit);
    m_monitor = std::make_unique<ProcessMonitor>(
        platform.processes ? platform.processes : std::make_shared<const ProcSource>(ProcSource::system()), m_clock);
    m_keepAwake = std::make_unique<KeepAwake>(platform.power);
    m_notifier = std::make_unique<Notifier>(m_options.notificationsEnabled, platform.notifications);
    const QString bin = m_options.dataDir + QStringLiteral("/bin");
    m_scripts = ScriptInstaller::locations(bin);
    m_integrator = std::make_unique<Integrator>(m_scripts, m_options.dataDir + QStringLiteral("/Backups"), m_clock);
    m_integrator->refresh();
    {
        const std::unique_ptr<QSettings> settings = AppSettings::open();
        m_autoKeepAwake = storedBool(settings->value(autoKeepAwakeKey)).value_or(true);
    }
    m_api = std::make_unique<LockServerAPI>(*this);
    // Installing runs the native hook client to see that it works here, which may take seconds:
    // never on this thread, which serves the lock server too.
    whenFinished(
        this, ScriptInstaller::installInBackground(bin),
        [this](const QFuture<ScriptInstaller::Installed> &installed) { scriptsInstalled(installed.result()); });
}

AppModel::~AppModel()
{
    if (m_ticker)
        m_clock.cancel(*m_ticker);
    // Stop answering before the services the handlers use go away.
    if (m_server)
        m_server->stop();
    m_server.reset();
}

void AppModel::start()
{
    QPointer<AppModel> self(this);

    m_engine->setOnTrip([self](const QString &, const QString &message) {
        if (self)
            self->m_notifier->post(L("Trelvo Deployed"), L("%@. Review it, then press Reset Trelvo.", message));
    });
    m_engine->setOnEvent([self](ActivityEvent::Kind kind, const QString &agent, const QString &file,
                                const std::optional<QString> &detail) {
        if (self)
            self->m_activity->record(kind, agent, file, detail);
    });
    m_monitor->onChange = [self](const QList<AgentProcess> &) {
        if (self)
            self->updateKeepAwake();
    };
    m_monitor->start();

    m_server = std::make_unique<HTTPServer>(
        m_options.candidatePorts(),
        [self](const ServerState &state) {
            if (self)
                self->applyServerState(state);
        },
        [self](const HTTPRequest &request, std::shared_ptr<ConnectionContext> context, std::shared_ptr<Reply> reply) {
            if (!self)
                return reply->send(Reply::shuttingDown());
            self->handle(request, context, std::move(reply));
        });
    // Agents find the server by its port file: it listens once their scripts are in place.
    if (!m_scriptsPending)
        m_server->start();

    scheduleTick();
}

void AppModel::scheduleTick()
{
    // Expired locks go within about a second even when no request comes to sweep them.
    m_ticker = m_clock.schedule(1.0, [this] {
        m_ticker.reset();
        m_engine->sweepExpired(m_clock.now());
        scheduleTick();
    });
}

void AppModel::scriptsInstalled(const ScriptInstaller::Installed &installed)
{
    m_scriptsPending = false;
    m_scripts = installed;
    if (m_scripts.error)
        Log::info(QStringLiteral("SCRIPTS ") + *m_scripts.error);
    if (m_server && !m_stopped)
        m_server->start();
}

void AppModel::handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                      std::shared_ptr<Reply> reply)
{
    m_api->handle(request, context, std::move(reply));
}

void AppModel::handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context, Reply::Sink sink)
{
    handle(request, context, std::make_shared<Reply>(std::move(sink), context));
}

void AppModel::applyServerState(const ServerState &state)
{
    if (state != m_serverState) {
        m_serverState = state;
        emit serverStateChanged(m_serverState);
    }
    switch (state.kind) {
    case ServerState::Kind::failed: Log::info(QStringLiteral("SERVER-ERROR ") + state.message); break;
    case ServerState::Kind::listening:
        // The file first: whoever sees the line and starts an agent script must find the port.
        if (const std::optional<QString> error = PortFile::write(m_options.dataDir, state.port))
            Log::info(QStringLiteral("PORT-ERROR cannot write ") + PortFile::path(m_options.dataDir) +
                      QStringLiteral(": ") + *error); // not fatal: the server serves all the same
        Log::info(QStringLiteral("LISTENING http://127.0.0.1:") + QString::number(state.port));
        break;
    case ServerState::Kind::starting: break;
    }
}

void AppModel::setAutoKeepAwake(bool on)
{
    const bool changed = on != m_autoKeepAwake;
    m_autoKeepAwake = on;
    {
        const std::unique_ptr<QSettings> settings = AppSettings::open();
        settings->setValue(autoKeepAwakeKey, on);
    }
    if (changed)
        emit autoKeepAwakeChanged(on);
    updateKeepAwake();
}

void AppModel::updateKeepAwake()
{
    const qsizetype running = m_monitor->agents().size();
    m_keepAwake->set(running > 0 && m_autoKeepAwake, QStringLiteral("TaviTrelvo: ") + QString::number(running) +
                                                         QStringLiteral(" AI agent(s) running"));
}

void AppModel::shutdown()
{
    m_stopped = true; // a server never starts after the shutdown
    // Nothing else runs on this thread meanwhile, so no request starts while the waiters are
    // answered; the server then stops listening, answers what is left and writes it all out.
    m_api->answerPendingAcquires();
    if (m_server)
        m_server->shutDown(shutdownWriteBudget);
    if (m_serverState.kind == ServerState::Kind::listening)
        PortFile::removeIfHolds(m_options.dataDir, m_serverState.port);
    m_keepAwake->set(false, QString());
}

QFuture<bool> AppModel::rewind(const SnapshotRecord &record)
{
    // A controller that goes first drops the promise with its watcher: the answer is cancelled.
    auto restored = std::make_shared<QPromise<bool>>();
    restored->start();
    whenFinished(this, m_snapshots->rewind(record), [this, restored, record](const QFuture<RewindResult> &finished) {
        if (finished.resultCount() == 0) { // the store was cancelled: nothing was restored
            restored->finish();
            return;
        }
        const RewindResult error = finished.result();
        if (error)
            m_notifier->post(L("Rewind failed"), error->description());
        else
            m_activity->record(ActivityEvent::Kind::rewind, L("you"), record.originalPath,
                               L("to the version before %@", record.agent));
        restored->addResult(!error);
        restored->finish();
    });
    return restored->future();
}

} // namespace tt
