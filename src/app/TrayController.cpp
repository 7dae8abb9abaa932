#include "app/TrayController.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/TrelvoActions.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tt {

namespace {
// Checking for a tray is one round trip to the X server (or a cached D-Bus answer): cheap enough
// to repeat while the program runs, so a panel that starts late or restarts gets the icon.
constexpr int kTrayPollMs = 2000;
} // namespace

TrayController::TrayController(AppModel &model, TrelvoActions &actions, QObject *parent)
    : QObject(parent), m_model(model), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this)),
      m_poll(new QTimer(this))
{
    m_menu->addAction(actions.openMainWindow());
    m_menu->addAction(actions.openSettings());
    m_menu->addSeparator();
    m_menu->addAction(actions.resetTrelvo());
    m_menu->addAction(actions.copySafetyPrompt());
    m_menu->addSeparator();
    m_menu->addAction(actions.openSnapshotsFolder());
    m_menu->addSeparator();
    m_menu->addAction(actions.quit());
    m_icon->setContextMenu(m_menu.get());

    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit popoverRequested(m_icon->geometry());
    });

    TrelvoEngine &engine = m_model.engine();
    connect(&engine, &TrelvoEngine::tripChanged, this, &TrayController::scheduleRefresh);
    connect(&engine, &TrelvoEngine::queueChanged, this, &TrayController::scheduleRefresh);
    connect(&engine, &TrelvoEngine::locksChanged, this, &TrayController::scheduleRefresh);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, this, &TrayController::scheduleRefresh);
    refresh();

    m_poll->setInterval(kTrayPollMs);
    connect(m_poll, &QTimer::timeout, this, &TrayController::pollTray);
}

TrayController::~TrayController() = default;

bool TrayController::start()
{
    m_available = QSystemTrayIcon::isSystemTrayAvailable();
    if (m_available)
        m_icon->show();
    m_poll->start();
    return m_available;
}

void TrayController::scheduleRefresh()
{
    // A burst of changes (a grant changes the locks and the queue) redraws the icon once.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, &TrayController::refresh);
}

void TrayController::refresh()
{
    m_refreshQueued = false;
    const TrelvoPhase phase = m_model.phase();
    const int agents = int(m_model.monitor().agents().size());
    if (phase == m_phase && agents == m_agents)
        return;
    m_phase = phase;
    m_agents = agents;
    m_icon->setIcon(trayIcon(phase, agents));
    m_icon->setToolTip(Ln("TaviTrelvo, %n agents", agents));
}

void TrayController::pollTray()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !m_available) {
        // Showing again makes Qt look for the tray and dock the icon into it.
        m_icon->hide();
        m_icon->show();
        emit trayAppeared();
    }
    m_available = available;
}

} // namespace tt
