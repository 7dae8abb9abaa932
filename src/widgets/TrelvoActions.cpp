#include "widgets/TrelvoActions.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FileManager.h"
#include "widgets/SafetyPrompt.h"

#include <QAction>

namespace tt {

TrelvoActions::TrelvoActions(AppModel &model, QObject *parent)
    : QObject(parent), m_model(model), m_reset(new QAction(L("Reset Trelvo"), this)),
      m_copyPrompt(new QAction(L("Copy Safety Prompt"), this)),
      m_openSnapshots(new QAction(L("Open Snapshots Folder"), this)),
      m_openWindow(new QAction(L("Open TaviTrelvo"), this)), m_openSettings(new QAction(L("Settings…"), this)),
      m_quit(new QAction(L("Quit"), this))
{
    // A tray menu's shortcuts never fire: Reset works from any window of the application.
    m_reset->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_reset->setShortcutContext(Qt::ApplicationShortcut);
    TrelvoEngine &engine = model.engine();
    m_reset->setEnabled(engine.isTripped());
    connect(&engine, &TrelvoEngine::tripChanged, m_reset,
            [this] { m_reset->setEnabled(m_model.engine().isTripped()); });
    connect(m_reset, &QAction::triggered, this, [this] {
        // A shortcut pressed just after the reset, before the action disabled itself, does nothing.
        if (m_model.engine().isTripped())
            m_model.engine().reset();
    });

    connect(m_copyPrompt, &QAction::triggered, this, [] { Clipboard::current().setText(safetyPromptText()); });
    connect(m_openSnapshots, &QAction::triggered, this,
            [this] { FileManager::current().openFolder(m_model.snapshots().directory()); });

    connect(m_openWindow, &QAction::triggered, this, &TrelvoActions::mainWindowRequested);

    // Set explicitly: QKeySequence::Preferences is empty on GNOME.
    m_openSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_openSettings->setMenuRole(QAction::PreferencesRole);
    connect(m_openSettings, &QAction::triggered, this, &TrelvoActions::settingsRequested);

    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, &TrelvoActions::quitRequested);
}

} // namespace tt
