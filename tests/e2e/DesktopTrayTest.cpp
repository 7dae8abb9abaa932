// The tray application through the real binary on a real X server (Xvfb): docked in an XEmbed
// tray (trayer), clicked with xdotool, handed over to by a second start, stopped by SIGTERM; and
// once on a StatusNotifierItem desktop, faked by a watcher of our own on a private bus, where
// activating the item must open the popover too.

#include "common/HeadlessServer.h"
#include "common/PrivateBus.h"
#include "common/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace tt::test {
namespace {

bool waitUntil(const std::function<bool()> &condition, double seconds)
{
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(30);
    }
    return true;
}

// Stops a helper process we started, by its own handle.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// One line of `xwininfo -root -tree`.
struct TreeWindow {
    QString id;
    QString name;
    QString className;
    QRect absolute;
    int indent = 0;
};

QString runTool(const QString &display, const QString &program, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        stop(tool);
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QList<TreeWindow> windowTree(const QString &display)
{
    static const QRegularExpression line(
        QStringLiteral(R"re(^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+)re"
                       R"re((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
    QList<TreeWindow> windows;
    for (const QString &text :
         runTool(display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
             .split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        windows.append(
            {m.captured(2), m.captured(3), m.captured(5),
             QRect(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(6).toInt(), m.captured(7).toInt()),
             int(m.captured(1).size())});
    }
    return windows;
}

// Our icon window inside trayer's panel, if it is docked there.
std::optional<TreeWindow> dockedIcon(const QString &display)
{
    const QList<TreeWindow> windows = windowTree(display);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i].name != u"panel" || windows[i].className.compare(u"trayer", Qt::CaseInsensitive) != 0)
            continue;
        for (qsizetype j = i + 1; j < windows.size() && windows[j].indent > windows[i].indent; ++j) {
            if (windows[j].className.compare(u"tavitrelvo", Qt::CaseInsensitive) == 0)
                return windows[j];
        }
    }
    return std::nullopt;
}

// Visible windows of the program named `title`, larger than a tray icon, with their geometry.
QList<QRect> visibleWindows(const QString &display, const QString &title)
{
    QList<QRect> found;
    const QString ids = runTool(display, QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("tavitrelvo")});
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const QString info = runTool(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()});
        if (!info.contains(QStringLiteral("\"%1\"").arg(title)) || !info.contains(QStringLiteral("IsViewable")))
            continue;
        const auto number = [&](const char *label) {
            const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(R"(:\s+(-?\d+))"));
            return re.match(info).captured(1).toInt();
        };
        const QRect geometry(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                             number("Height"));
        // The icon docked in a tray is a window of the program too, untitled, so named after it.
        if (geometry.width() > 64 || geometry.height() > 64)
            found.append(geometry);
    }
    return found;
}

// The tray application in a sandbox (the headless fixture's home, data folder and port), on
// `display`, with `sessionBus` as its session bus (none: no StatusNotifierItem host).
class TrayApp
{
public:
    TrayApp(const QString &display, const QString &sessionBus = {}) : m_display(display), m_sessionBus(sessionBus)
    {
        QDir().mkpath(runtimeDir());
        ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    }
    ~TrayApp()
    {
        for (auto *process : {&m_process, &m_second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        const QMap<QString, QString> values = m_sandbox.environment();
        for (auto it = values.begin(); it != values.end(); ++it)
            env.insert(it.key(), it.value());
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("tt-test_TIME0"));
        if (!m_sessionBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
        return env;
    }

    bool start(const QStringList &extra = {QStringLiteral("--background")})
    {
        m_process.setProcessEnvironment(environment());
        m_process.setStandardErrorFile(m_sandbox.sandbox() + QStringLiteral("/app.log"));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(HeadlessServer::binaryPath(), arguments(m_sandbox.requestedPort()) + extra);
        return m_process.waitForStarted(5000) &&
               waitUntil([&] { return log().contains(QStringLiteral("LISTENING")) || !running(); }, 20) && running();
    }

    // A second start on the same data folder; its exit status and standard error.
    std::pair<int, QString> startAgain()
    {
        m_second.setProcessEnvironment(environment());
        m_second.start(HeadlessServer::binaryPath(), arguments(freeLoopbackPort()));
        if (!m_second.waitForFinished(15000))
            return {-1, QStringLiteral("did not end")};
        return {m_second.exitStatus() == QProcess::NormalExit ? m_second.exitCode() : -1,
                QString::fromLocal8Bit(m_second.readAllStandardError())};
    }

    // SIGTERM, then the exit status (-1 when it did not exit normally in time).
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Waits for the process to end by itself; its exit status, or -2 when it did not end.
    int waitForExit(double seconds = 10)
    {
        if (!m_process.waitForFinished(int(seconds * 1000)))
            return -2;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    QString log() const
    {
        QFile file(m_sandbox.sandbox() + QStringLiteral("/app.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    std::uint16_t port() const { return m_sandbox.requestedPort(); }
    QString portFilePath() const { return m_sandbox.portFilePath(); }
    QString runtimeDir() const { return m_sandbox.sandbox() + QStringLiteral("/run"); }

private:
    QStringList arguments(std::uint16_t port) const
    {
        return {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data-dir"), m_sandbox.dataDir()};
    }

    HeadlessServer m_sandbox;
    QString m_display;
    QString m_sessionBus;
    QProcess m_process;
    QProcess m_second;
};

// trayer, docked at the top right of `display`; false when its panel did not come up.
bool startTrayer(QProcess &trayer, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    trayer.setProcessEnvironment(env);
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                  QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                  QStringLiteral("24")});
    return trayer.waitForStarted() &&
           waitUntil(
               [&] {
                   const QList<TreeWindow> windows = windowTree(display);
                   return std::any_of(windows.begin(), windows.end(),
                                      [](const TreeWindow &w) { return w.name == u"panel"; });
               },
               10);
}

// A visible window of the program wider than the popover: the main window.
bool mainWindowShown(const QString &display)
{
    const QString ids = runTool(display, QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("tavitrelvo")});
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const QString info = runTool(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (QRegularExpression(QStringLiteral(R"(Width:\s+(\d+))")).match(info).captured(1).toInt() >= 600)
            return true;
    }
    return false;
}

void click(const QString &display, QPoint at)
{
    runTool(display, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

TEST(DesktopTrayTest, DocksInAnXEmbedTrayOpensThePopoverHandsOverAndQuitsOnSigterm)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("trayer"), QStringLiteral("xdotool"),
                     QStringLiteral("xwininfo"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
    QProcess trayer;
    ASSERT_TRUE(startTrayer(trayer, x.display())) << "trayer did not come up";

    TrayApp app(x.display());
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    std::optional<TreeWindow> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = dockedIcon(x.display())).has_value(); }, 15))
        << "the icon never docked in trayer\n"
        << app.log().toStdString();
    EXPECT_TRUE(visibleWindows(x.display(), QStringLiteral("TaviTrelvo")).isEmpty()) << "--background showed a window";
    EXPECT_EQ(httpGet(app.port(), "/health").json.value("status", ""), "OK");

    // A click on the icon opens the popover beneath it, on screen; another click closes it.
    click(x.display(), icon->absolute.center());
    QList<QRect> popover;
    ASSERT_TRUE(
        waitUntil([&] { return !(popover = visibleWindows(x.display(), QStringLiteral("TaviTrelvo"))).isEmpty(); }, 10))
        << app.log().toStdString();
    EXPECT_EQ(popover.first().width(), 442);
    EXPECT_GT(popover.first().top(), icon->absolute.bottom()) << "the popover covers the icon";
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(popover.first()));
    QThread::msleep(400); // past the guard that keeps the closing click from reopening it
    click(x.display(), icon->absolute.center());
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(x.display(), QStringLiteral("TaviTrelvo")).isEmpty(); }, 10))
        << "a second click left the popover open";

    // A second start asks the running one for its main window and ends.
    const auto [status, err] = app.startAgain();
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("asked it to open its main window"))) << err.toStdString();
    QString mainWindow;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString ids = runTool(x.display(), QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--classname"), QStringLiteral("tavitrelvo")});
            for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
                const QString info = runTool(x.display(), QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
                const QRegularExpressionMatch width =
                    QRegularExpression(QStringLiteral(R"(Width:\s+(\d+))")).match(info);
                if (width.captured(1).toInt() >= 600)
                    mainWindow = id;
            }
            return !mainWindow.isEmpty();
        },
        15))
        << "no main window came up";
    // The window answers the second launcher's startup id, so a window manager gives it the focus.
    if (!mainWindow.isEmpty() && missingTools({QStringLiteral("xprop")}).isEmpty()) {
        EXPECT_TRUE(runTool(x.display(), QStringLiteral("xprop"),
                            {QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_STARTUP_ID")})
                        .contains(QStringLiteral("\"tt-test_TIME0\"")));
    }
    EXPECT_TRUE(QFile::exists(app.portFilePath())) << "the second start removed the port file";

    EXPECT_EQ(app.terminate(), 0) << app.log().toStdString();
    EXPECT_FALSE(QFile::exists(app.portFilePath()));
    EXPECT_TRUE(QDir(app.runtimeDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        << "the hand-over socket outlived the instance";
    stop(trayer);
}

TEST(DesktopTrayTest, ATrayThatComesLaterOrRestartsGetsTheIconAndCtrlQQuits)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("trayer"), QStringLiteral("xdotool"),
                     QStringLiteral("xwininfo"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";

    // No tray at start: the main window is the way in, --background or not.
    TrayApp app(x.display());
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return mainWindowShown(x.display()); }, 10)) << app.log().toStdString();
    EXPECT_EQ(app.log().count(QStringLiteral("no system tray available; opening the main window")), 1)
        << app.log().toStdString();

    // The panel starts late, and later restarts: each time the icon docks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "late panel" : "restarted panel");
        QProcess trayer;
        ASSERT_TRUE(startTrayer(trayer, x.display())) << "trayer did not come up";
        std::optional<TreeWindow> icon;
        ASSERT_TRUE(waitUntil([&] { return (icon = dockedIcon(x.display())).has_value(); }, 15))
            << "the icon never docked\n"
            << app.log().toStdString();
        if (round == 1) {
            // Ctrl+Q in the popover quits like the Quit command.
            click(x.display(), icon->absolute.center());
            ASSERT_TRUE(
                waitUntil([&] { return !visibleWindows(x.display(), QStringLiteral("TaviTrelvo")).isEmpty(); }, 10));
            runTool(x.display(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
            EXPECT_EQ(app.waitForExit(), 0) << app.log().toStdString();
            EXPECT_FALSE(QFile::exists(app.portFilePath()));
        }
        stop(trayer);
    }
}

TEST(DesktopTrayTest, ALostXConnectionStillRemovesThePortFile)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
    TrayApp app(x.display());
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(app.portFilePath()); }, 10));
    x.shutDown();
    EXPECT_NE(app.waitForExit(), -2) << "the program outlived its display";
    EXPECT_FALSE(QFile::exists(app.portFilePath())) << "agents would find a dead server's port";
}

TEST(DesktopTrayTest, WithATrayBackgroundAndSettingsOpenOnlySettings)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("trayer"), QStringLiteral("xdotool"),
                     QStringLiteral("xwininfo"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
    QProcess trayer;
    ASSERT_TRUE(startTrayer(trayer, x.display())) << "trayer did not come up";
    TrayApp app(x.display());
    ASSERT_TRUE(app.start({QStringLiteral("--background"), QStringLiteral("--settings")})) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows(x.display(), QStringLiteral("Settings")).isEmpty(); }, 10))
        << "Settings never opened\n"
        << app.log().toStdString();
    EXPECT_FALSE(mainWindowShown(x.display())) << "--background opened the main window although a tray is there";
    EXPECT_EQ(app.terminate(), 0);
    stop(trayer);
}

// org.kde.StatusNotifierWatcher as a desktop's panel offers it: it takes registrations and says
// a host is there.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // Qt registers by its bus name or by path; either way the item lives at the sender.
        m_items << (service.startsWith(u'/') ? message.service() + service : service);
        m_senders << message.service();
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

public:
    QStringList m_items;
    QStringList m_senders;
};

TEST(DesktopTrayTest, OnAStatusNotifierDesktopActivatingTheItemOpensThePopover)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                     QStringLiteral("dbus-daemon"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << bus.whyNot().toStdString();
    QDBusConnection connection = bus.connect();
    FakeWatcher watcher;
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                              QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    TrayApp app(x.display(), bus.address());
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !watcher.m_senders.isEmpty(); }, 15)) << "the item never registered\n"
                                                                             << app.log().toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral("no system tray"))) << app.log().toStdString();

    // The panel's left click: Activate(x, y) on the item; Qt tells the program no icon geometry.
    runTool(x.display(), QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("10")});
    QDBusMessage activate =
        QDBusMessage::createMethodCall(watcher.m_senders.first(), QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << 1200 << 10;
    const QDBusMessage reply = connection.call(activate, QDBus::Block, 5000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    QList<QRect> popover;
    ASSERT_TRUE(
        waitUntil([&] { return !(popover = visibleWindows(x.display(), QStringLiteral("TaviTrelvo"))).isEmpty(); }, 10))
        << app.log().toStdString();
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(popover.first())) << "the popover left the screen";
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_FALSE(QFile::exists(app.portFilePath()));
}

// A property of the item the watcher was told about.
QVariant itemProperty(QDBusConnection &connection, const QString &service, const QString &name)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = connection.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

TEST(DesktopTrayTest, AStatusNotifierHostThatComesLaterGetsTheItemWhoseContextMenuShowsTheMenu)
{
    TT_REQUIRE_TOOLS(QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                     QStringLiteral("dbus-daemon"));
    XvfbDisplay x;
    ASSERT_TRUE(x.start()) << "no Xvfb display could be started";
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << bus.whyNot().toStdString();

    // The panel starts after the program, as a Wayland bar or GNOME's extension often does.
    TrayApp app(x.display(), bus.address());
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(x.display()); }, 10)) << app.log().toStdString();
    QThread::msleep(2500); // past a poll of the tray or two

    QDBusConnection connection = bus.connect();
    FakeWatcher watcher;
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                              QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(waitUntil([&] { return !watcher.m_items.isEmpty(); }, 15))
        << "RegisteredStatusNotifierItems stayed empty\n"
        << app.log().toStdString();
    const QString item = watcher.m_senders.first();
    EXPECT_EQ(itemProperty(connection, item, QStringLiteral("Title")).toString(), QStringLiteral("TaviTrelvo"));
    EXPECT_EQ(itemProperty(connection, item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));

    // sway's bar draws no menu: it sends ContextMenu(x, y) and the program shows its own.
    const QPoint at(1100, 12);
    runTool(x.display(), QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QDBusMessage contextMenu =
        QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
    contextMenu << at.x() << at.y();
    const QDBusMessage reply = connection.call(contextMenu, QDBus::Block, 5000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    QList<QRect> menus;
    EXPECT_TRUE(waitUntil(
        [&] {
            menus.clear();
            for (const QRect &window : visibleWindows(x.display(), QStringLiteral("TaviTrelvo"))) {
                // Not the main window: a small one that starts where the panel was clicked (or
                // as near as the screen allows).
                if (window.width() < 400 && (window.topLeft() - at).manhattanLength() < 400)
                    menus << window;
            }
            return !menus.isEmpty();
        },
        10))
        << "ContextMenu showed no menu\n"
        << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
}

} // namespace
} // namespace tt::test

#include "DesktopTrayTest.moc"
