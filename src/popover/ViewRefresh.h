#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace tt {

// A view's refresh after model changes: while the view is visible, a burst of changes is merged
// into one refresh run from the event loop; while it is hidden, nothing runs and the refresh is
// only remembered, to run when the view is shown (before it paints). A hidden popover thus costs
// the lock server nothing, however many locks come and go.
class ViewRefresh : public QObject
{
    Q_OBJECT
public:
    ViewRefresh(QWidget *view, std::function<void()> refresh);
    // Asks for one refresh; more requests before it runs add nothing.
    void request();
    bool isDue() const { return m_due; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();

    QWidget *m_view;
    std::function<void()> m_refresh;
    bool m_due = false;
    bool m_queued = false;
};

} // namespace tt
