#pragma once

#include "server/TrelvoPhase.h"

#include <QObject>
#include <QRect>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tt {

class AppModel;
class TrelvoActions;

// The tray icon: the phase's shield with the running-agent count as a badge, the tooltip
// "TaviTrelvo, N agents", a context menu with the application's commands (some desktops never
// deliver a left click), and a watch for a tray that appears or comes back after start.
class TrayController : public QObject
{
    Q_OBJECT
public:
    TrayController(AppModel &model, TrelvoActions &actions, QObject *parent = nullptr);
    ~TrayController() override;

    // Shows the icon. False when no tray is available now; it is shown when one appears.
    bool start();
    bool trayAvailable() const { return m_available; }
    QSystemTrayIcon &icon() const { return *m_icon; }
    QMenu &menu() const { return *m_menu; }
    // What the icon shows now.
    TrelvoPhase shownPhase() const { return m_phase; }
    int shownAgents() const { return m_agents; }

signals:
    // A left click on the icon; the icon's geometry, empty where the tray does not tell it.
    void popoverRequested(const QRect &iconGeometry);
    // A tray became available after start (or came back after its panel restarted).
    void trayAppeared();

private:
    void scheduleRefresh();
    void refresh();
    void pollTray();

    AppModel &m_model;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon;
    QTimer *m_poll;
    bool m_available = false;
    bool m_refreshQueued = false;
    TrelvoPhase m_phase = TrelvoPhase::idle;
    int m_agents = -1;
};

} // namespace tt
