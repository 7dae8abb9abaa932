#pragma once

#include <QList>
#include <QWidget>

class QAction;

namespace tt::win {

// A detail pane of the main window. A pane is built each time it is selected and deleted when
// another is, so it always starts from its initial state.
class Pane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Toolbar items of this pane, shown only while it is selected. The pane owns them.
    virtual QList<QAction *> toolbarActions() const { return {}; }
};

} // namespace tt::win
