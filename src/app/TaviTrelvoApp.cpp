#include "app/TaviTrelvoApp.h"

#include "app/LaunchArguments.h"
#include "app/LaunchPane.h"
#include "app/PopoverWindow.h"
#include "app/TrayController.h"
#include "app/X11Startup.h"
#include "core/Log.h"
#include "server/AppModel.h"
#include "widgets/TrelvoActions.h"
#include "window/MainWindow.h"
#include "window/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>

namespace tt {

namespace {

// Settings opens a moment after the main window, so it lands in front of it.
constexpr double kSettingsDelaySeconds = 0.6;

void bringToFront(QWidget *window, const QString &activationToken)
{
    answerLaunch(window, activationToken.toUtf8(), QGuiApplication::platformName());
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

TaviTrelvoApp::TaviTrelvoApp(AppModel &model, QStringList arguments, QObject *parent)
    : QObject(parent), m_model(model), m_arguments(std::move(arguments)),
      m_actions(std::make_unique<TrelvoActions>(model)), m_tray(std::make_unique<TrayController>(model, *m_actions))
{
    // Tray menus never see shortcuts; these work in every window of the program.
    for (QAction *action : {m_actions->resetTrelvo(), m_actions->openSettings(), m_actions->quit()})
        action->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_actions.get(), &TrelvoActions::mainWindowRequested, this, [this] { openMainWindow(); });
    connect(m_actions.get(), &TrelvoActions::settingsRequested, this, &TaviTrelvoApp::openSettings);
    connect(m_actions.get(), &TrelvoActions::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(m_tray.get(), &TrayController::popoverRequested, this, &TaviTrelvoApp::togglePopover);
}

TaviTrelvoApp::~TaviTrelvoApp()
{
    if (m_settingsTimer)
        m_model.clock().cancel(*m_settingsTimer);
    delete m_mainWindow.data();
    delete m_settings.data();
}

void TaviTrelvoApp::start()
{
    if (m_launched)
        return;
    m_launched = true;
    const bool tray = m_tray->start();
    const bool background = LaunchArguments::has(m_arguments, QStringLiteral("--background"));
    if (!tray)
        Log::info(QStringLiteral("no system tray available; opening the main window"));
    // Without a tray the window is the only way in, --background or not.
    if (!background || !tray)
        openMainWindow(LaunchArguments::activationTokenFromEnvironment());
    if (LaunchArguments::has(m_arguments, QStringLiteral("--settings")))
        m_settingsTimer = m_model.clock().schedule(kSettingsDelaySeconds, [this] {
            m_settingsTimer.reset();
            openSettings();
        });
}

void TaviTrelvoApp::openMainWindow(const QString &activationToken)
{
    // A popover left open keeps its grab, and the next click would only close it.
    closePopover();
    if (!m_mainWindow) {
        m_mainWindow = new MainWindow(m_model, *m_actions, launchPane(m_arguments));
        m_mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringToFront(m_mainWindow, activationToken);
}

void TaviTrelvoApp::openSettings()
{
    closePopover();
    if (!m_settings) {
        m_settings = new SettingsWindow(m_model);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringToFront(m_settings, {});
}

void TaviTrelvoApp::togglePopover(const QRect &iconGeometry)
{
    if (!m_popover)
        m_popover = std::make_unique<PopoverWindow>(m_model, *m_actions);
    std::optional<QRect> anchor;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty())
        anchor = iconGeometry;
    else if (QGuiApplication::platformName() == u"xcb") // elsewhere the cursor position is stale
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_popover->toggle(anchor);
}

void TaviTrelvoApp::closePopover()
{
    if (m_popover && m_popover->isVisible())
        m_popover->hide();
}

} // namespace tt
