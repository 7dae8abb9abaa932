#pragma once

#include "window/SidebarItem.h"

#include <QMainWindow>

namespace tt {

class AppModel;
class TrelvoActions;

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
};

} // namespace tt
