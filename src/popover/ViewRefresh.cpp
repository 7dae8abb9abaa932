#include "popover/ViewRefresh.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace tt {

ViewRefresh::ViewRefresh(QWidget *view, std::function<void()> refresh)
    : QObject(view), m_view(view), m_refresh(std::move(refresh))
{
    view->installEventFilter(this);
}

void ViewRefresh::request()
{
    m_due = true;
    if (m_queued || !m_view->isVisible())
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            run();
        },
        Qt::QueuedConnection);
}

void ViewRefresh::run()
{
    // Hidden meanwhile: it runs when the view is shown again.
    if (!m_due || !m_view->isVisible())
        return;
    m_due = false;
    m_refresh();
}

bool ViewRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Show)
        run();
    return QObject::eventFilter(watched, event);
}

} // namespace tt
