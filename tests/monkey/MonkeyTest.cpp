// A seeded, bounded random walk over the whole desktop: clicks, right clicks, double clicks, keys
// and resizes at random places of every window, menu and dialog that is open (main window panes,
// the popover's tabs, Settings), while agents lock, queue, release, trip and reset through the
// lock server and time moves on. It passes when nothing crashes and the server still answers at
// the end; under AddressSanitizer, when nothing touches freed memory either.
//
// TT_MONKEY_SEED=N repeats a run's steps (the seed is printed first; the server's answers may
// still interleave differently), TT_MONKEY_EVENTS=N sets its length (2000), TT_MONKEY_TRACE=1
// prints every step and what is open after it.

#include "app/PopoverWindow.h"
#include "app/TaviTrelvoApp.h"
#include "common/RecordingRelauncher.h"
#include "popover/MenuContentView.h"
#include "window/WindowFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace tt::test {
namespace {

// Where a click on a web link would go: nowhere.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Quit (Ctrl+Q, the popover's Quit button) would end every window of the test process.
class QuitSwallower : public QObject
{
public:
    int quits = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

unsigned seedFromEnvironment()
{
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("TT_MONKEY_SEED").toUInt(&ok);
    if (ok)
        return seed;
    return unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
}

int eventsFromEnvironment()
{
    bool ok = false;
    const int events = qEnvironmentVariableIntValue("TT_MONKEY_EVENTS", &ok);
    return ok && events > 0 ? events : 2000;
}

class MonkeyTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Relauncher::setCurrent(&relauncher);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        qApp->installEventFilter(&quitSwallower);
        // Some of Qt's own context menus (a scroll bar's) run an event loop of their own: the walk
        // would wait in it for ever. Inside one, the menu is dismissed as Escape would.
        nestedLoopGuard.setInterval(20);
        QObject::connect(&nestedLoopGuard, &QTimer::timeout, [this] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            trace(QStringLiteral("dismiss a menu that runs its own event loop"));
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        nestedLoopGuard.start();
    }

    void TearDown() override
    {
        nestedLoopGuard.stop();
        app.reset();
        if (model)
            model->shutdown();
        pending.clear();
        qApp->removeEventFilter(&quitSwallower);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        Relauncher::setCurrent(nullptr);
        WindowTest::TearDown();
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(rng); }
    template <typename T> const T &any(const QList<T> &list) { return list.at(pick(int(list.size()))); }

    void trace(const QString &step)
    {
        if (tracing)
            std::fprintf(stderr, "monkey %d: %s\n", step_, qPrintable(step));
    }

    // Everything a user could click: the visible windows, and with a popup or a dialog open,
    // mostly that, as a user's attention would be.
    QWidget *targetWindow()
    {
        if (QWidget *popup = QApplication::activePopupWidget(); popup && chance(0.75))
            return popup;
        if (QWidget *modal = QApplication::activeModalWidget(); modal && chance(0.75))
            return modal;
        if (PopoverWindow *popover = app->popover(); popover && popover->isVisible() && chance(0.6))
            return popover;
        // The main window and the popover carry most of the interface: they count three times.
        QList<QWidget *> windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->windowHandle() || window->width() <= 0 || window->height() <= 0)
                continue;
            const int weight = qobject_cast<MainWindow *>(window) || qobject_cast<PopoverWindow *>(window) ? 3 : 1;
            for (int i = 0; i < weight; ++i)
                windows << window;
        }
        return windows.isEmpty() ? nullptr : any(windows);
    }

    QPoint anywhereIn(const QRect &rect) { return {rect.x() + pick(rect.width()), rect.y() + pick(rect.height())}; }

    // Half the time on something that looks clickable (a button, a row, a field, a tile), else
    // anywhere; in window coordinates.
    QPoint pointIn(QWidget *window)
    {
        if (chance(0.5)) {
            QList<QWidget *> clickable;
            for (QWidget *child : window->findChildren<QWidget *>()) {
                if (!child->isVisibleTo(window) || child->width() <= 0 || child->height() <= 0)
                    continue;
                if (qobject_cast<QAbstractButton *>(child) || qobject_cast<QAbstractItemView *>(child) ||
                    qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child) ||
                    child->cursor().shape() == Qt::PointingHandCursor)
                    clickable << child;
            }
            if (!clickable.isEmpty()) {
                QWidget *child = any(clickable);
                QRect area = child->rect();
                // In a table, on a row: its buttons and menus are where the rows are.
                if (auto *view = qobject_cast<QAbstractItemView *>(child); view && view->model()) {
                    const int rows = view->model()->rowCount(view->rootIndex());
                    const int columns = view->model()->columnCount(view->rootIndex());
                    if (rows > 0 && columns > 0) {
                        // The last column holds the row buttons.
                        const int column = chance(0.5) ? columns - 1 : pick(columns);
                        const QRect cell = view->visualRect(view->model()->index(pick(rows), column));
                        if (cell.isValid()) {
                            child = view->viewport();
                            area = cell.intersected(child->rect());
                        }
                    }
                }
                if (!area.isEmpty()) {
                    const QPoint inWindow = child->mapTo(window, anywhereIn(area));
                    if (window->rect().contains(inWindow))
                        return inWindow;
                }
            }
        }
        return anywhereIn(window->rect());
    }

    void mouse()
    {
        QWidget *window = targetWindow();
        if (!window)
            return;
        const QPoint point = pointIn(window);
        QPointer<QWindow> handle = window->windowHandle();
        const int kind = pick(10);
        if (tracing) {
            const QWidget *under = window->childAt(point);
            trace(QStringLiteral("%1 %2 at %3,%4 on %5")
                      .arg(kind < 7   ? QStringLiteral("click")
                           : kind < 9 ? QStringLiteral("right-click")
                                      : QStringLiteral("double-click"),
                           window->metaObject()->className())
                      .arg(point.x())
                      .arg(point.y())
                      .arg(under ? under->metaObject()->className() : "nothing"));
        }
        if (kind < 7)
            QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, point);
        else if (kind < 9)
            QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, point);
        else
            QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, point);
    }

    void key()
    {
        static const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {
            {Qt::Key_Tab, Qt::NoModifier},        {Qt::Key_Backtab, Qt::ShiftModifier},
            {Qt::Key_Space, Qt::NoModifier},      {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Escape, Qt::NoModifier},     {Qt::Key_Up, Qt::NoModifier},
            {Qt::Key_Down, Qt::NoModifier},       {Qt::Key_Left, Qt::NoModifier},
            {Qt::Key_Right, Qt::NoModifier},      {Qt::Key_PageDown, Qt::NoModifier},
            {Qt::Key_Home, Qt::NoModifier},       {Qt::Key_End, Qt::NoModifier},
            {Qt::Key_G, Qt::NoModifier},          {Qt::Key_Backspace, Qt::NoModifier},
            {Qt::Key_Delete, Qt::NoModifier},     {Qt::Key_W, Qt::ControlModifier},
            {Qt::Key_Comma, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_Q, Qt::ControlModifier},
        };
        QWidget *window = targetWindow();
        if (!window)
            return;
        if (chance(0.5))
            window->activateWindow();
        const auto &chosen = keys[pick(int(std::size(keys)))];
        trace(QStringLiteral("key %1 (modifiers %2) to %3")
                  .arg(QKeySequence(chosen.key).toString())
                  .arg(int(chosen.modifiers))
                  .arg(window->metaObject()->className()));
        QPointer<QWindow> handle = window->windowHandle();
        QTest::keyClick(handle, chosen.key, chosen.modifiers);
    }

    void resize()
    {
        QWidget *window = targetWindow();
        if (!window)
            return;
        const QSize size(200 + pick(1300), 150 + pick(900));
        trace(QStringLiteral("resize %1 to %2x%3")
                  .arg(window->metaObject()->className())
                  .arg(size.width())
                  .arg(size.height()));
        window->resize(size);
    }

    // What the tray icon and the animated demo do.
    void reopen()
    {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // A click on the tray icon; opened directly, as the icon's guard against the click that
            // just closed it counts real time, which this walk hardly spends.
            PopoverWindow *popover = app->popover();
            if (popover && popover->isVisible()) {
                trace(QStringLiteral("popover closed"));
                popover->hide();
            } else if (!popover) {
                trace(QStringLiteral("popover"));
                app->togglePopover(QRect());
            } else {
                const bool anchored = chance(0.5);
                trace(anchored ? QStringLiteral("popover (anchored)") : QStringLiteral("popover"));
                popover->open(anchored ? std::optional<QRect>(QRect(700, 0, 22, 22)) : std::nullopt);
            }
            break;
        }
        case 4:
        case 5:
            trace(QStringLiteral("main window"));
            app->openMainWindow();
            break;
        case 6:
            trace(QStringLiteral("settings"));
            app->openSettings();
            break;
        default: {
            const SidebarItem pane = any(allSidebarItems());
            trace(QStringLiteral("show pane %1").arg(rawValue(pane)));
            MainWindow::showPaneEverywhere(pane);
        }
        }
    }

    // Agents at work on the lock server, over HTTP like the hook; trips; agents coming and going.
    void traffic()
    {
        static const char *const agents[] = {"claude-code", "codex", "gemini"};
        const QString file = files.at(pick(int(files.size())));
        const QByteArray agentId = agents[pick(3)];
        const QByteArray query = "file=" + queryValue(file) + "&agent=" + agentId;
        switch (pick(9)) {
        case 0:
        case 1:
        case 2:
            if (pending.size() < 16) {
                trace(QStringLiteral("acquire %1 for %2").arg(file, QString::fromUtf8(agentId)));
                send("/acquire?" + query + "&timeout=" + QByteArray::number(pick(6)));
            }
            break;
        case 3:
        case 4:
            trace(QStringLiteral("release %1 for %2").arg(file, QString::fromUtf8(agentId)));
            send("/release?" + query);
            break;
        case 5:
            trace(QStringLiteral("reset"));
            send("/reset");
            break;
        case 6:
            trace(QStringLiteral("trip"));
            for (int attempt = 0; attempt < 20 && !model->engine().isTripped(); ++attempt)
                model->engine().noteContent(file, QStringLiteral("same-hash"), QString::fromUtf8(agentId));
            break;
        case 7: {
            QList<AgentProcess> running;
            for (const AgentProcess &candidate : agentPool) {
                if (chance(0.5))
                    running << candidate;
            }
            trace(QStringLiteral("%1 agents running").arg(running.size()));
            model->monitor().setAgents(running);
            break;
        }
        default: trace(QStringLiteral("edit %1").arg(file)); writeText(file, QByteArray::number(step_));
        }
    }

    void send(const QByteArray &target)
    {
        pending.push_back(std::make_unique<PendingRequest>(options.port, requestHead("GET", target, options.port)));
    }

    // Answers are read once they are complete; reading earlier would block the main thread the
    // server answers on.
    void reapAnswers()
    {
        for (auto it = pending.begin(); it != pending.end();) {
            if ((*it)->readyWithin(0)) {
                (*it)->finish(1);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }

    void step()
    {
        const int kind = pick(100);
        if (kind < 47)
            mouse();
        else if (kind < 60)
            key();
        else if (kind < 64)
            resize();
        else if (kind < 72)
            reopen();
        else if (kind < 92)
            traffic();
        else {
            const double seconds = pick(40) / 10.0;
            trace(QStringLiteral("time +%1 s").arg(seconds));
            clock.advance(seconds);
        }
        QCoreApplication::processEvents();
        reapAnswers();
        if (tracing)
            traceState();
    }

    void traceState()
    {
        QStringList shown;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                shown << QString::fromLatin1(window->metaObject()->className());
        }
        if (MainWindow *main = app->mainWindow(); main && main->isVisible())
            shown << QStringLiteral("pane=") + rawValue(main->pane());
        if (PopoverWindow *popover = app->popover(); popover && popover->isVisible())
            shown << QStringLiteral("tab=") + rawValue(popover->content().tab());
        trace(QStringLiteral("state ") + shown.join(u' '));
    }

    void prepare()
    {
        // A few agent tools installed, so their switches can be flipped.
        for (const char *folder : {"home/.claude", "home/.cursor", "home/.codex", "home/.gemini"})
            QDir().mkpath(path(QString::fromUtf8(folder)));
        for (int i = 0; i < 5; ++i) {
            files << path(QStringLiteral("work/src/file%1.txt").arg(i));
            writeText(files.last(), "version 0");
        }
        QDir().mkpath(path("work/shop"));
        const struct {
            std::int32_t pid;
            AgentKind kind;
            std::optional<QString> cwd;
            bool stopped;
        } agents[] = {
            {4101, AgentKind::claudeCode, path("work/shop"), false},
            {4102, AgentKind::codex, path("work/gone"), true},
            {4103, AgentKind::gemini, std::nullopt, false},
            {4104, AgentKind::cursor, path("work/src"), false},
        };
        for (const auto &a : agents) {
            AgentProcess process = agent(a.pid, a.kind, a.cwd);
            process.isStopped = a.stopped;
            process.startedAt = clock.now().addSecs(-90);
            process.gitBranch = QStringLiteral("main");
            agentPool << process;
        }
        makeModel();
        // The walk's agents are made up: pause, resume and kill must never reach a real process,
        // and no scan replaces them.
        model->monitor().frozen = true;
        model->monitor().setAgents(agentPool);
        model->start();
        ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
        app = std::make_unique<TaviTrelvoApp>(*model, QStringList{QStringLiteral("tavitrelvo")});
        app->start();
        app->togglePopover(QRect());
        settle();
    }

    // The lock server still serves: the walk left it alive and answering.
    bool serverAnswers()
    {
        PendingRequest health(options.port, requestHead("GET", "/health", options.port));
        if (!waitUntil([&] { return health.readyWithin(0); }, 10000))
            return false;
        return health.finish(1).status == 200;
    }

    RecordingRelauncher relauncher;
    UrlSink urls;
    QuitSwallower quitSwallower;
    QTimer nestedLoopGuard;
    std::unique_ptr<TaviTrelvoApp> app;
    std::vector<std::unique_ptr<PendingRequest>> pending;
    QStringList files;
    QList<AgentProcess> agentPool;
    std::mt19937 rng;
    bool tracing = qEnvironmentVariableIntValue("TT_MONKEY_TRACE") != 0;
    int step_ = 0;
};

TEST_F(MonkeyTest, RandomUseOfEveryWindowWhileAgentsWorkCrashesNothing)
{
    const unsigned seed = seedFromEnvironment();
    const int events = eventsFromEnvironment();
    // Printed before the walk: a crash prints nothing after it.
    std::fprintf(stderr, "monkey: seed %u, %d events (repeat with TT_MONKEY_SEED=%u)\n", seed, events, seed);
    std::fflush(stderr);
    SCOPED_TRACE(QStringLiteral("TT_MONKEY_SEED=%1").arg(seed).toStdString());
    rng.seed(seed);
    prepare();
    if (HasFatalFailure())
        return;

    for (step_ = 0; step_ < events; ++step_)
        step();

    // Every wait ends: locks expire, queued requests time out, answers arrive.
    for (int round = 0; round < 10 && !pending.empty(); ++round) {
        clock.advance(700);
        waitUntil(
            [&] {
                reapAnswers();
                return pending.empty();
            },
            1000);
    }
    EXPECT_TRUE(pending.empty()) << pending.size() << " requests never answered";
    EXPECT_TRUE(serverAnswers());
    // The windows can still be opened.
    app->openMainWindow();
    app->openSettings();
    settle();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
}

} // namespace
} // namespace tt::test

#include "MonkeyTest.moc"
