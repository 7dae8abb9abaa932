#pragma once

#include <QWidget>

#include <optional>

namespace tt {

class AppModel;
class TrelvoActions;

enum class PopoverTab { monitor, rewind, setup };

// "Monitor", "Rewind", "Setup": the tab's raw value (also the English segment title).
QString rawValue(PopoverTab tab);
std::optional<PopoverTab> popoverTabFromRawValue(const QString &raw);
QList<PopoverTab> allPopoverTabs();

class ElidedLabel;
class MonitorTab;
class RewindTab;
class SetupTab;
class PopoverButton;
class SegmentedPicker;
class SymbolView;

// The popover: header, tab picker, the selected tab in a scroll area, footer. The same widget is
// shown by the tray and rendered by the screenshot script.
class MenuContentView : public QWidget
{
    Q_OBJECT
public:
    MenuContentView(AppModel &model, TrelvoActions &actions, PopoverTab tab = PopoverTab::monitor,
                    bool inWindow = false, QWidget *parent = nullptr);
    ~MenuContentView() override;

    PopoverTab tab() const;
    void setTab(PopoverTab tab);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The scroll area's height limit in the popover layout: the main screen's available height
    // less 150, never below 360; 750 without a screen. The offscreen platform's made-up screen
    // counts as none, so renders do not depend on it.
    static int scrollAreaMaxHeight(std::optional<int> availableScreenHeight);
    static constexpr int scrollAreaMinHeight = 300;
    static constexpr int popoverWidth = 440;

    bool isInWindow() const { return m_inWindow; }
    // The selected tab's widget; the others are built when first selected.
    QWidget *currentTabWidget() const;
    MonitorTab *monitorTab() const { return m_monitor; }
    RewindTab *rewindTab() const { return m_rewind; }
    SetupTab *setupTab() const { return m_setup; }
    SegmentedPicker *picker() const { return m_picker; }
    SymbolView *headerShield() const { return m_shield; }
    PopoverButton *windowButton() const { return m_windowButton; }
    PopoverButton *openButton() const { return m_openButton; }
    PopoverButton *settingsButton() const { return m_settingsButton; }
    PopoverButton *quitButton() const { return m_quitButton; }
    QString versionText() const;
    // Empty unless the server failed.
    QString footerFailureText() const;

signals:
    // The wanted height changed (a banner appeared, the tab changed): the tray re-clamps it.
    void layoutChanged();

private:
    class FittingScrollArea;

    QWidget *buildHeader();
    QWidget *buildFooter();
    QWidget *ensureTab(PopoverTab tab);
    void refreshHeader();
    void refreshFooter();
    // Coalesces the content changes of one event-loop turn into one height check.
    void scheduleHeightCheck();
    void checkHeight();

    AppModel &m_model;
    TrelvoActions &m_actions;
    bool m_inWindow;
    PopoverTab m_tab;
    SymbolView *m_shield = nullptr;
    PopoverButton *m_windowButton = nullptr;
    SegmentedPicker *m_picker = nullptr;
    FittingScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    MonitorTab *m_monitor = nullptr;
    RewindTab *m_rewind = nullptr;
    SetupTab *m_setup = nullptr;
    ElidedLabel *m_version = nullptr;
    ElidedLabel *m_failure = nullptr;
    PopoverButton *m_openButton = nullptr;
    PopoverButton *m_settingsButton = nullptr;
    PopoverButton *m_quitButton = nullptr;
    bool m_heightCheckPending = false;
    int m_lastHeight = -1;
};

} // namespace tt
