#pragma once

#include "window/SidebarItem.h"

#include <QMainWindow>

class QAction;
class QListView;
class QToolBar;
class QVBoxLayout;

namespace tt {

class AppModel;
class TrelvoActions;

namespace win {
class Pane;
class SidebarFooter;
class SidebarModel;
class StatusCapsule;
} // namespace win

// The full dashboard: sidebar with badges and footer, the selected pane, toolbar and menu bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(AppModel &model, TrelvoActions &actions, SidebarItem pane, QWidget *parent = nullptr);
    ~MainWindow() override;

    SidebarItem pane() const;
    void showPane(SidebarItem pane);
    // Switches every open main window (the animated demo and --pane use it).
    static void showPaneEverywhere(SidebarItem pane);
    // Every main window that exists, oldest first; the application raises one of these instead
    // of opening a second.
    static QList<MainWindow *> all();

    static constexpr QSize defaultSize{1080, 720};

    win::Pane *currentPane() const { return m_current; }
    win::SidebarModel *sidebarModel() const { return m_sidebarModel; }
    QListView *sidebar() const { return m_sidebar; }
    win::SidebarFooter *footer() const { return m_footer; }
    win::StatusCapsule *statusCapsule() const { return m_capsule; }
    QToolBar *toolbar() const { return m_toolbar; }
    // The toolbar's Reset Trelvo item, shown only while the trelvo is deployed.
    QAction *toolbarResetAction() const { return m_resetItem; }
    QAction *toolbarSettingsAction() const { return m_settingsItem; }
    // Raises and activates the window, showing it first when hidden.
    void bringToFront();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; }

private:
    void buildMenus();
    void buildToolbar();
    void replacePane();
    void followTrip();

    AppModel &m_model;
    TrelvoActions &m_actions;
    SidebarItem m_pane;
    win::SidebarModel *m_sidebarModel = nullptr;
    QListView *m_sidebar = nullptr;
    win::SidebarFooter *m_footer = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    win::Pane *m_current = nullptr;
    QToolBar *m_toolbar = nullptr;
    win::StatusCapsule *m_capsule = nullptr;
    QAction *m_settingsItem = nullptr;
    QAction *m_resetItem = nullptr;
    bool m_counted = false;
};

} // namespace tt
