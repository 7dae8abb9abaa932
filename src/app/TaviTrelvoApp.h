#pragma once

#include "core/Clock.h"
#include "window/MainWindow.h"
#include "window/SettingsWindow.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

namespace tt {

class AppModel;
class PopoverWindow;
class TrayController;
class TrelvoActions;

// The tray application around the controller: the shared commands, the tray icon and its
// popover, the main window and Settings, the launch behaviour (--background, --settings,
// --pane) and the reopen that a second start asks for. Main thread.
class TaviTrelvoApp : public QObject
{
    Q_OBJECT
public:
    // `arguments` is the whole argument vector (the program path first).
    TaviTrelvoApp(AppModel &model, QStringList arguments, QObject *parent = nullptr);
    ~TaviTrelvoApp() override;

    // Shows the tray icon and runs the launch behaviour once.
    void start();
    // Opens the main window (or brings the open one to the front) on the launch pane.
    void openMainWindow(const QString &activationToken = {});
    void openSettings();
    void togglePopover(const QRect &iconGeometry);

    TrelvoActions &actions() const { return *m_actions; }
    TrayController &tray() const { return *m_tray; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    SettingsWindow *settingsWindow() const { return m_settings; }
    PopoverWindow *popover() const { return m_popover.get(); }

private:
    void closePopover();

    AppModel &m_model;
    QStringList m_arguments;
    std::unique_ptr<TrelvoActions> m_actions;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<PopoverWindow> m_popover;
    QPointer<MainWindow> m_mainWindow;
    QPointer<SettingsWindow> m_settings;
    bool m_launched = false;
    std::optional<Clock::TimerId> m_settingsTimer;
};

} // namespace tt
