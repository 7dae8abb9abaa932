#pragma once

#include "agents/Integrator.h"
#include "agents/ProcessMonitor.h"
#include "agents/ScriptInstaller.h"
#include "core/ActivityLog.h"
#include "core/Clock.h"
#include "core/LaunchOptions.h"
#include "core/SnapshotStore.h"
#include "core/TrelvoEngine.h"
#include "server/HTTPServer.h"
#include "server/KeepAwake.h"
#include "server/Notifier.h"
#include "server/TrelvoPhase.h"

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>

namespace tt {

class LockServerAPI;

// The one application controller: builds every service from the launch options, wires their
// callbacks, runs the lock server, the process monitor and a one-second expiry ticker, and
// publishes the port file the agent scripts read. Lives on the main thread.
class AppModel : public QObject
{
    Q_OBJECT

public:
    // The platform layers, replaceable in tests. Unset members get the real ones.
    struct Platform {
        Clock *clock = nullptr;
        std::shared_ptr<const ProcSource> processes;
        std::shared_ptr<PowerInhibitor> power;
        std::shared_ptr<NotificationSink> notifications;
    };

    explicit AppModel(const LaunchOptions &options, QObject *parent = nullptr);
    AppModel(const LaunchOptions &options, Platform platform, QObject *parent = nullptr);
    ~AppModel() override;

    // Wires the callbacks and starts the monitor, the server and the ticker. Call once.
    void start();
    // Stops listening, answers every request still open (a waiter learns that the server is
    // stopping and the file was not locked) and writes those answers out before it returns,
    // without the event loop; then removes the port file while it is this process's and
    // releases keep-awake. The last call.
    void shutdown();
    // Restores a snapshot; true when the file was put back. Finishes on the main thread.
    QFuture<bool> rewind(const SnapshotRecord &record);
    // The lock-server router: answers through `reply`.
    void handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context,
                std::shared_ptr<Reply> reply);
    // The same for a caller in this process: `sink` receives the answer once, on this thread.
    void handle(const HTTPRequest &request, const std::shared_ptr<ConnectionContext> &context, Reply::Sink sink);

    const LaunchOptions &options() const { return m_options; }
    TrelvoEngine &engine() const { return *m_engine; }
    SnapshotStore &snapshots() const { return *m_snapshots; }
    ProcessMonitor &monitor() const { return *m_monitor; }
    KeepAwake &keepAwake() const { return *m_keepAwake; }
    Integrator &integrator() const { return *m_integrator; }
    const ScriptInstaller::Installed &scripts() const { return m_scripts; }
    ActivityLog &activity() const { return *m_activity; }
    Notifier &notifier() const { return *m_notifier; }
    Clock &clock() const { return m_clock; }

    ServerState serverState() const { return m_serverState; }
    // The protection phase, derived from the engine and the agent list on every read.
    TrelvoPhase phase() const { return derivePhase(*m_engine, *m_monitor); }
    bool autoKeepAwake() const { return m_autoKeepAwake; }
    // Stores the preference (also when unchanged) and applies it at once.
    void setAutoKeepAwake(bool on);
    // None until start().
    HTTPServer *server() const { return m_server.get(); }

    static inline const QString autoKeepAwakeKey = QStringLiteral("autoKeepAwake");

signals:
    void serverStateChanged(const tt::ServerState &state);
    void autoKeepAwakeChanged(bool on);

private:
    void applyServerState(const ServerState &state);
    void scriptsInstalled(const ScriptInstaller::Installed &installed);
    void updateKeepAwake();
    void scheduleTick();

    // Built in this order; destroyed in the reverse one, so the server goes first.
    Clock &m_clock;
    std::unique_ptr<ActivityLog> m_activity;
    ServerState m_serverState = ServerState::starting();
    LaunchOptions m_options;
    std::unique_ptr<TrelvoEngine> m_engine;
    std::unique_ptr<SnapshotStore> m_snapshots;
    std::unique_ptr<ProcessMonitor> m_monitor;
    std::unique_ptr<KeepAwake> m_keepAwake;
    std::unique_ptr<Notifier> m_notifier;
    ScriptInstaller::Installed m_scripts;
    // The scripts install off this thread; the server listens once they are in place, and never
    // after the shutdown.
    bool m_scriptsPending = true;
    bool m_stopped = false;
    std::unique_ptr<Integrator> m_integrator;
    bool m_autoKeepAwake = true;
    std::unique_ptr<LockServerAPI> m_api;
    std::unique_ptr<HTTPServer> m_server;
    std::optional<Clock::TimerId> m_ticker;
};

} // namespace tt
