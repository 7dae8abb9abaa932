#pragma once

#include "server/TrelvoPhase.h"

#include <QIcon>
#include <QObject>
#include <QRect>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tt {

class AppModel;
class StatusNotifierHostWatch;
class TrelvoActions;

// The tray icon: the phase's shield with the running-agent count as a badge, the tooltip
// "TaviTrelvo, N agents", a context menu with the application's commands (some desktops never
// deliver a left click), and a watch for a tray that appears or comes back after start: a
// StatusNotifierItem host on the session bus, or (on X11) an XEmbed tray. The icon itself is made
// only once there is a tray to take it, because Qt settles which kind of tray it serves with its
// first icon.
class TrayController : public QObject
{
    Q_OBJECT
public:
    TrayController(AppModel &model, TrelvoActions &actions, QObject *parent = nullptr);
    ~TrayController() override;

    // Shows the icon. False when no tray is available now; it is shown when one appears.
    bool start();
    bool trayAvailable() const { return m_available; }
    // None until a tray was found.
    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu &menu() const { return *m_menu; }
    // What the icon shows now (also before there is an icon to show it).
    TrelvoPhase shownPhase() const { return m_phase; }
    int shownAgents() const { return m_agents; }
    QString toolTip() const { return m_toolTip; }

signals:
    // A left click on the icon; the icon's geometry, empty where the tray does not tell it.
    void popoverRequested(const QRect &iconGeometry);
    // A tray became available after start (or came back after its panel restarted).
    void trayAppeared();

private:
    void scheduleRefresh();
    void refresh();
    void pollTray();
    void statusNotifierHostAppeared();
    void createIcon(bool statusNotifier);
    void iconActivated(int reason);

    AppModel &m_model;
    std::unique_ptr<QMenu> m_menu;
    StatusNotifierHostWatch *m_hosts;
    QSystemTrayIcon *m_icon = nullptr;
    QTimer *m_poll;
    bool m_started = false;
    bool m_available = false;
    // The icon went to a StatusNotifierItem host: a ContextMenu call reaches us, and the menu is
    // ours to show (over XEmbed Qt shows it on a right click itself).
    bool m_statusNotifier = false;
    bool m_refreshQueued = false;
    TrelvoPhase m_phase = TrelvoPhase::idle;
    int m_agents = -1;
    QIcon m_picture;
    QString m_toolTip;
};

} // namespace tt
