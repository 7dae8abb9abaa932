#include "popover/MenuContentView.h"

#include "core/Localization.h"
#include "core/Version.h"
#include "popover/MonitorTab.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/RewindTab.h"
#include "popover/SetupTab.h"
#include "popover/SymbolView.h"
#include "popover/YieldingRowLayout.h"
#include "server/AppModel.h"
#include "widgets/Divider.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/PortChip.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/TrelvoActions.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tt {

namespace {
const QString versionNumber = QString::fromLatin1(appVersion);
constexpr int popoverActivityLimit = 12;
constexpr int windowActivityLimit = 60;
constexpr int windowMinHeight = 520;

PopoverButton *footerButton(const QString &text, QWidget *parent)
{
    auto *button = new PopoverButton(PopoverButton::Kind::borderless, text, parent);
    button->setTextStyle(TextStyle::caption);
    return button;
}

// The header's shield: accent while idle (not green: nothing is being protected yet).
ColorRole headerColor(TrelvoPhase phase)
{
    return phase == TrelvoPhase::idle ? ColorRole::accent : phaseColor(phase);
}
} // namespace

QString rawValue(PopoverTab tab)
{
    switch (tab) {
    case PopoverTab::monitor: return QStringLiteral("Monitor");
    case PopoverTab::rewind: return QStringLiteral("Rewind");
    case PopoverTab::setup: return QStringLiteral("Setup");
    }
    return QString();
}

std::optional<PopoverTab> popoverTabFromRawValue(const QString &raw)
{
    for (PopoverTab tab : allPopoverTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QList<PopoverTab> allPopoverTabs()
{
    return {PopoverTab::monitor, PopoverTab::rewind, PopoverTab::setup};
}

// A scroll area as tall as its content, between the minimum and the limit.
class MenuContentView::FittingScrollArea : public QScrollArea
{
public:
    FittingScrollArea(std::optional<int> limit, QWidget *parent) : QScrollArea(parent), m_limit(limit)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setMinimumHeight(scrollAreaMinHeight);
        if (limit)
            setMaximumHeight(*limit);
        QSizePolicy policy(QSizePolicy::Preferred, limit ? QSizePolicy::Preferred : QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        int wanted = scrollAreaMinHeight;
        if (content) {
            wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
            // Taller than the limit: the scroll bar takes its width from the content.
            if (m_limit && wanted > *m_limit)
                wanted = *m_limit;
        }
        return std::max(scrollAreaMinHeight, m_limit ? std::min(wanted, *m_limit) : wanted);
    }
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : popoverWidth;
        return {w, heightForWidth(w)};
    }

private:
    std::optional<int> m_limit;
};

int MenuContentView::scrollAreaMaxHeight(std::optional<int> availableScreenHeight)
{
    if (!availableScreenHeight)
        return 750;
    return std::max(360, *availableScreenHeight - 150);
}

MenuContentView::MenuContentView(AppModel &model, TrelvoActions &actions, PopoverTab tab, bool inWindow,
                                 QWidget *parent)
    : QWidget(parent), m_model(model), m_actions(actions), m_inWindow(inWindow), m_tab(tab)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    QStringList titles;
    for (PopoverTab each : allPopoverTabs())
        titles << L(rawValue(each).toUtf8().constData());
    m_picker = new SegmentedPicker(titles, this);
    auto *pickerLine = new QHBoxLayout;
    pickerLine->setContentsMargins(12, 0, 12, 10);
    pickerLine->addWidget(m_picker);
    column->addLayout(pickerLine);
    column->addWidget(makeDivider(this));

    std::optional<int> limit;
    if (!inWindow) {
        const QScreen *screen =
            QGuiApplication::platformName() == u"offscreen" ? nullptr : QGuiApplication::primaryScreen();
        limit = scrollAreaMaxHeight(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
    }
    m_scroll = new FittingScrollArea(limit, this);
    m_content = new QWidget;
    // Growing below the fold repaints nothing: only rows that moved are painted again.
    m_content->setAttribute(Qt::WA_StaticContents);
    auto *contentLayout = new QVBoxLayout(m_content);
    const int padding = inWindow ? 16 : 12;
    contentLayout->setContentsMargins(padding, padding, padding, padding);
    contentLayout->setSpacing(0);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);
    column->addWidget(makeDivider(this));
    column->addWidget(buildFooter());

    if (inWindow)
        setMinimumSize(popoverWidth, windowMinHeight);
    else
        setFixedWidth(popoverWidth);

    const TrelvoEngine &engine = model.engine();
    for (auto signal : {&TrelvoEngine::tripChanged, &TrelvoEngine::queueChanged, &TrelvoEngine::locksChanged})
        connect(&engine, signal, this, &MenuContentView::refreshHeader);
    connect(&model.monitor(), &ProcessMonitor::agentsChanged, this, &MenuContentView::refreshHeader);
    connect(&model, &AppModel::serverStateChanged, this, &MenuContentView::refreshFooter);
    connect(m_picker, &SegmentedPicker::currentIndexChanged, this, [this](int index) {
        const QList<PopoverTab> tabs = allPopoverTabs();
        if (index >= 0 && index < tabs.size())
            setTab(tabs[index]);
    });

    refreshHeader();
    refreshFooter();
    m_picker->setCurrentIndex(int(allPopoverTabs().indexOf(tab)));
    ensureTab(tab)->show();
    m_lastHeight = heightForWidth(popoverWidth);
}

MenuContentView::~MenuContentView() = default;

QWidget *MenuContentView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 10);
    row->setSpacing(8);
    m_shield = new SymbolView(QString(), ColorRole::accent, QSize(20, 20), 17, header);
    row->addWidget(m_shield);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(styledLabel(L("TaviTrelvo"), TextStyle::headline, ColorRole::label));
    names->addWidget(
        styledLabel(L("Concurrency trelvo for tavi coding"), TextStyle::caption, ColorRole::secondaryLabel));
    row->addLayout(names);
    row->addStretch(1);
    row->addWidget(new PortChip(m_model, header));
    if (!m_inWindow) {
        m_windowButton = new PopoverButton(PopoverButton::Kind::symbolOnly, QString(), header);
        m_windowButton->setSymbol(QStringLiteral("macwindow"));
        m_windowButton->setSymbolFrame(22);
        m_windowButton->setTint(ColorRole::secondaryLabel);
        m_windowButton->setToolTip(L("Open the TaviTrelvo window"));
        connect(m_windowButton, &QAbstractButton::clicked, m_actions.openMainWindow(), &QAction::trigger);
        row->addWidget(m_windowButton);
    }
    return header;
}

QWidget *MenuContentView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new YieldingRowLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    // Cut rather than pushed out of the fixed width, in languages with longer texts.
    m_version = new ElidedLabel(L("v%@ · 100%% local · no telemetry", versionNumber), Qt::ElideRight, footer);
    m_version->setFont(Theme::current().font(TextStyle::caption2, FontDesign::monospaced));
    m_version->setColor(ColorRole::secondaryLabel);
    row->addWidget(m_version);
    // A server failure matters more than the version: the version line gives way to it.
    row->setYielding(m_version);
    m_failure = new ElidedLabel(QString(), Qt::ElideRight, footer);
    m_failure->setFont(Theme::current().font(TextStyle::caption2));
    m_failure->setColor(ColorRole::red);
    // The failure, when there is one, takes the room the buttons leave; else the spacer does.
    row->addWidget(m_failure, 1);
    row->addStretch(0);
    m_openButton = footerButton(L("Open TaviTrelvo"), footer);
    m_settingsButton = footerButton(L("Settings…"), footer);
    m_quitButton = footerButton(L("Quit"), footer);
    const auto dot = [footer] {
        return styledLabel(QStringLiteral("·"), TextStyle::caption, ColorRole::tertiaryLabel);
    };
    row->addWidget(m_openButton);
    row->addWidget(dot());
    row->addWidget(m_settingsButton);
    row->addWidget(dot());
    row->addWidget(m_quitButton);
    connect(m_openButton, &QAbstractButton::clicked, m_actions.openMainWindow(), &QAction::trigger);
    connect(m_settingsButton, &QAbstractButton::clicked, m_actions.openSettings(), &QAction::trigger);
    connect(m_quitButton, &QAbstractButton::clicked, m_actions.quit(), &QAction::trigger);
    return footer;
}

QWidget *MenuContentView::ensureTab(PopoverTab tab)
{
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    QWidget *widget = nullptr;
    switch (tab) {
    case PopoverTab::monitor:
        if (!m_monitor) {
            m_monitor =
                new MonitorTab(m_model, m_actions, m_inWindow ? windowActivityLimit : popoverActivityLimit, m_content);
            connect(m_monitor, &MonitorTab::contentChanged, this, &MenuContentView::scheduleHeightCheck);
        }
        widget = m_monitor;
        break;
    case PopoverTab::rewind:
        if (!m_rewind) {
            m_rewind = new RewindTab(m_model, m_content);
            connect(m_rewind, &RewindTab::contentChanged, this, &MenuContentView::scheduleHeightCheck);
        }
        widget = m_rewind;
        break;
    case PopoverTab::setup:
        if (!m_setup) {
            m_setup = new SetupTab(m_model, m_content);
            connect(m_setup, &SetupTab::contentChanged, this, &MenuContentView::scheduleHeightCheck);
        }
        widget = m_setup;
        break;
    }
    if (layout->indexOf(widget) < 0) {
        widget->hide();
        layout->addWidget(widget);
    }
    return widget;
}

PopoverTab MenuContentView::tab() const
{
    return m_tab;
}

void MenuContentView::setTab(PopoverTab tab)
{
    if (tab == m_tab && currentTabWidget() && !currentTabWidget()->isHidden())
        return;
    if (QWidget *old = currentTabWidget())
        old->hide();
    m_tab = tab;
    {
        const QSignalBlocker quiet(m_picker);
        m_picker->setCurrentIndex(int(allPopoverTabs().indexOf(tab)));
    }
    ensureTab(tab)->show();
    m_scroll->verticalScrollBar()->setValue(0);
    checkHeight();
}

QWidget *MenuContentView::currentTabWidget() const
{
    switch (m_tab) {
    case PopoverTab::monitor: return m_monitor;
    case PopoverTab::rewind: return m_rewind;
    case PopoverTab::setup: return m_setup;
    }
    return nullptr;
}

int MenuContentView::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize MenuContentView::sizeHint() const
{
    const int w = m_inWindow ? std::max(width(), int(popoverWidth)) : int(popoverWidth);
    return {w, heightForWidth(w)};
}

void MenuContentView::refreshHeader()
{
    const TrelvoPhase phase = m_model.phase();
    m_shield->setSymbol(phaseSymbol(phase));
    m_shield->setColor(headerColor(phase));
}

void MenuContentView::refreshFooter()
{
    const ServerState state = m_model.serverState();
    const bool failed = state.kind == ServerState::Kind::failed;
    m_failure->setText(failed ? state.message : QString());
    m_failure->setVisible(failed);
}

QString MenuContentView::versionText() const
{
    return m_version->text();
}

QString MenuContentView::footerFailureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void MenuContentView::scheduleHeightCheck()
{
    if (m_heightCheckPending)
        return;
    m_heightCheckPending = true;
    QMetaObject::invokeMethod(this, &MenuContentView::checkHeight, Qt::QueuedConnection);
}

void MenuContentView::checkHeight()
{
    m_heightCheckPending = false;
    // Lay out what changed first, so no cached size of a shown or hidden row is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_scroll->updateGeometry();
    const int wanted = heightForWidth(m_inWindow ? std::max(width(), int(popoverWidth)) : int(popoverWidth));
    if (wanted == m_lastHeight)
        return;
    m_lastHeight = wanted;
    updateGeometry();
    emit layoutChanged();
}

} // namespace tt
