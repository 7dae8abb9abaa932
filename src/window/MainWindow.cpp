#include "window/MainWindow.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Theme.h"
#include "widgets/ThemeBinding.h"
#include "widgets/TrelvoActions.h"
#include "window/AppPresence.h"
#include "window/Pane.h"
#include "window/PaneFactory.h"
#include "window/PaneIcons.h"
#include "window/SidebarDelegate.h"
#include "window/SidebarFooter.h"
#include "window/SidebarModel.h"
#include "window/StatusCapsule.h"

#include <QAction>
#include <QListView>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace tt {

using namespace win;

namespace {

QList<MainWindow *> &registry()
{
    static QList<MainWindow *> windows;
    return windows;
}

constexpr int kSidebarMinimum = 190;
constexpr int kSidebarIdeal = 210;
constexpr int kSidebarMaximum = 260;
constexpr QSize kDetailMinimum{560, 440};

} // namespace

MainWindow::MainWindow(AppModel &model, TrelvoActions &actions, SidebarItem pane, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_actions(actions), m_pane(pane)
{
    registry().append(this);
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);

    auto *sidebarColumn = new QWidget(splitter);
    sidebarColumn->setMinimumWidth(kSidebarMinimum);
    sidebarColumn->setMaximumWidth(kSidebarMaximum);
    auto *sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    m_sidebarModel = new SidebarModel(m_model, this);
    m_sidebar = new QListView(sidebarColumn);
    m_sidebar->setModel(m_sidebarModel);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setMouseTracking(true);
    m_sidebar->setUniformItemSizes(false);
    m_sidebar->setSpacing(0);
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 8px; }"));
    sidebarLayout->addWidget(m_sidebar, 1);
    m_footer = new SidebarFooter(m_model, sidebarColumn);
    sidebarLayout->addWidget(m_footer);
    connect(m_sidebar->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        if (const auto item = m_sidebarModel->itemAt(index.row()))
            showPane(*item);
    });

    m_detail = new QWidget(splitter);
    m_detail->setMinimumSize(kDetailMinimum);
    setFillColor(m_detail, ColorRole::textBackground);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);

    splitter->addWidget(sidebarColumn);
    splitter->addWidget(m_detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSidebarIdeal, defaultSize.width() - kSidebarIdeal});
    setCentralWidget(splitter);

    buildMenus();
    buildToolbar();
    resize(defaultSize);

    const QSignalBlocker blocker(m_sidebar->selectionModel());
    m_sidebar->setCurrentIndex(m_sidebarModel->index(m_sidebarModel->rowOf(m_pane)));
    replacePane();
}

MainWindow::~MainWindow()
{
    if (m_counted)
        AppPresence::windowDisappeared();
    registry().removeAll(this);
}

QList<MainWindow *> MainWindow::all()
{
    return registry();
}

SidebarItem MainWindow::pane() const
{
    return m_pane;
}

void MainWindow::showPane(SidebarItem pane)
{
    const int row = m_sidebarModel->rowOf(pane);
    if (m_sidebar->currentIndex().row() != row) {
        const QSignalBlocker blocker(m_sidebar->selectionModel());
        m_sidebar->setCurrentIndex(m_sidebarModel->index(row));
    }
    if (pane == m_pane && m_current)
        return;
    m_pane = pane;
    replacePane();
}

void MainWindow::showPaneEverywhere(SidebarItem pane)
{
    for (MainWindow *window : registry())
        window->showPane(pane);
}

void MainWindow::replacePane()
{
    setUpdatesEnabled(false);
    if (Pane *old = std::exchange(m_current, nullptr)) {
        // A tile, a link or a row of the old pane may be what asked for the switch, still in its
        // handler: the pane goes out of sight now and is deleted once that handler has returned.
        for (QAction *item : old->toolbarActions())
            m_toolbar->removeAction(item);
        m_detailLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    QPointer<MainWindow> self(this);
    m_current = createPane(
        m_pane, m_model,
        [self](SidebarItem item) {
            if (self)
                self->showPane(item);
        },
        m_detail);
    m_detailLayout->addWidget(m_current);
    m_toolbar->insertActions(m_settingsItem, m_current->toolbarActions());
    setWindowTitle(sidebarTitle(m_pane));
    setUpdatesEnabled(true);
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(L("File"));
    file->addAction(m_actions.openSettings());
    auto *close = new QAction(L("Close"), this);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, &QWidget::close);
    file->addAction(close);
    file->addSeparator();
    file->addAction(m_actions.quit());

    QMenu *trelvo = menuBar()->addMenu(L("Trelvo"));
    trelvo->addAction(m_actions.resetTrelvo());
    trelvo->addAction(m_actions.copySafetyPrompt());
    trelvo->addSeparator();
    trelvo->addAction(m_actions.openSnapshotsFolder());
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(L("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setFont(Theme::current().font(TextStyle::body));

    m_capsule = new StatusCapsule(m_model, m_toolbar);
    auto *leading = new QWidget(m_toolbar);
    leading->setFixedWidth(8);
    m_toolbar->addWidget(leading);
    m_toolbar->addWidget(m_capsule);
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    m_settingsItem = new QAction(L("Settings"), this);
    setSymbolIcon(m_settingsItem, QStringLiteral("gearshape"), ColorRole::secondaryLabel, 16);
    m_settingsItem->setToolTip(L("Settings: language, keep-awake, lock server"));
    connect(m_settingsItem, &QAction::triggered, this, [this] { m_actions.openSettings()->trigger(); });
    m_toolbar->addAction(m_settingsItem);

    // The shared Reset Trelvo action stays in the menus; this item only shows it while tripped.
    m_resetItem = new QAction(L("Reset Trelvo"), this);
    setSymbolIcon(m_resetItem, QStringLiteral("arrow.counterclockwise"), ColorRole::red, 16);
    m_resetItem->setToolTip(L("Re-arm the trelvo and let agents edit again"));
    connect(m_resetItem, &QAction::triggered, this, [this] { m_actions.resetTrelvo()->trigger(); });
    m_toolbar->addAction(m_resetItem);
    connect(&m_model.engine(), &TrelvoEngine::tripChanged, this, &MainWindow::followTrip);
    followTrip();
}

void MainWindow::followTrip()
{
    m_resetItem->setVisible(m_model.engine().isTripped());
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_counted) {
        m_counted = true;
        AppPresence::windowAppeared();
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // A minimised window is still open; only a window that went away counts down.
    if (m_counted && !isMinimized() && !isVisible()) {
        m_counted = false;
        AppPresence::windowDisappeared();
    }
}

} // namespace tt
