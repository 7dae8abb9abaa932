#pragma once

#include <QWidget>

namespace tt {

class AppModel;
class TrelvoActions;

enum class PopoverTab { monitor, rewind, setup };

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

signals:
    // The wanted height changed (a banner appeared, the tab changed): the tray re-clamps it.
    void layoutChanged();
};

} // namespace tt
