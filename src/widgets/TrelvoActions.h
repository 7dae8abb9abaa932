#pragma once

#include <QObject>

class QAction;

namespace tt {

class AppModel;

// The application's commands as actions, shared by the tray menu, the main window's menu bar and
// the buttons of the popover and the window, so every place enables and triggers the same thing.
// Reset Trelvo follows the engine's trip flag (enabled only while tripped). Opening the main
// window or Settings, and quitting, are only requested here: the application connects to the
// request signals, so views never include the window or the application.
class TrelvoActions : public QObject
{
    Q_OBJECT
public:
    explicit TrelvoActions(AppModel &model, QObject *parent = nullptr);

    QAction *resetTrelvo() const { return m_reset; } // Ctrl+Shift+R
    QAction *copySafetyPrompt() const { return m_copyPrompt; }
    QAction *openSnapshotsFolder() const { return m_openSnapshots; }
    QAction *openMainWindow() const { return m_openWindow; } // "Open TaviTrelvo"
    QAction *openSettings() const { return m_openSettings; } // "Settings…", Ctrl+,
    QAction *quit() const { return m_quit; }                 // Ctrl+Q

signals:
    void mainWindowRequested();
    void settingsRequested();
    void quitRequested();

private:
    AppModel &m_model;
    QAction *m_reset;
    QAction *m_copyPrompt;
    QAction *m_openSnapshots;
    QAction *m_openWindow;
    QAction *m_openSettings;
    QAction *m_quit;
};

} // namespace tt
