#include "app/TrayController.h"

#include "app/StatusNotifierHostWatch.h"
#include "app/XEmbedTray.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/TrelvoActions.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tt {

namespace {
// Checking for an XEmbed tray is one round trip to the X server: cheap enough to repeat while
// the program runs, so a panel that starts late or restarts gets the icon. A StatusNotifierItem
// host announces itself on the bus instead.
constexpr int kTrayPollMs = 2000;
} // namespace

TrayController::TrayController(AppModel &model, TrelvoActions &actions, QObject *parent)
    : QObject(parent), m_model(model), m_menu(std::make_unique<QMenu>()), m_hosts(new StatusNotifierHostWatch(this)),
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

    TrelvoEngine &engine = m_model.engine();
    connect(&engine, &TrelvoEngine::tripChanged, this, &TrayController::scheduleRefresh);
    connect(&engine, &TrelvoEngine::queueChanged, this, &TrayController::scheduleRefresh);
    connect(&engine, &TrelvoEngine::locksChanged, this, &TrayController::scheduleRefresh);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, this, &TrayController::scheduleRefresh);
    connect(m_hosts, &StatusNotifierHostWatch::hostAppeared, this, &TrayController::statusNotifierHostAppeared);
    refresh();

    m_poll->setInterval(kTrayPollMs);
    connect(m_poll, &QTimer::timeout, this, &TrayController::pollTray);
}

TrayController::~TrayController() = default;

bool TrayController::start()
{
    m_started = true;
    const bool statusNotifier = m_hosts->hostPresent();
    m_available = statusNotifier || xembedTrayPresent();
    if (m_available)
        createIcon(statusNotifier);
    if (QGuiApplication::platformName() == u"xcb")
        m_poll->start();
    return m_available;
}

void TrayController::createIcon(bool statusNotifier)
{
    if (m_icon)
        return;
    m_statusNotifier = statusNotifier;
    m_icon = new QSystemTrayIcon(m_picture, this);
    m_icon->setToolTip(m_toolTip);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { iconActivated(reason); });
    m_icon->show();
}

void TrayController::iconActivated(int reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        emit popoverRequested(m_icon->geometry());
    } else if (reason == QSystemTrayIcon::Context && m_statusNotifier) {
        // A host that draws no menu of its own (sway's bar) asks for ours. Qt does not pass the
        // position the host gave; the pointer is where the click was.
        m_menu->popup(QCursor::pos());
    }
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
    m_picture = trayIcon(phase, agents);
    m_toolTip = Ln("TaviTrelvo, %n agents", agents);
    if (m_icon) {
        m_icon->setIcon(m_picture);
        m_icon->setToolTip(m_toolTip);
    }
}

void TrayController::statusNotifierHostAppeared()
{
    if (!m_started)
        return;
    // Once the icon exists Qt follows a restarted host itself.
    if (m_icon)
        return;
    m_available = true;
    createIcon(true);
    emit trayAppeared();
}

void TrayController::pollTray()
{
    if (!m_icon) {
        if (!xembedTrayPresent())
            return;
        m_available = true;
        createIcon(false);
        emit trayAppeared();
        return;
    }
    if (m_statusNotifier)
        return;
    const bool available = xembedTrayPresent();
    if (available && !m_available) {
        // Showing again makes Qt look for the tray and dock the icon into it.
        m_icon->hide();
        m_icon->show();
        emit trayAppeared();
    }
    m_available = available;
}

} // namespace tt
