#include "app/PopoverWindow.h"

#include "app/PopoverPlacement.h"
#include "popover/MenuContentView.h"
#include "widgets/Theme.h"
#include "widgets/TrelvoActions.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace tt {

namespace {

constexpr int kBorder = 1;
// A click on the icon first closes the open popup (a click outside it), then reaches the icon:
// that click means "close", not "open again".
constexpr int kReopenGuardMs = 300;

} // namespace

PopoverWindow::PopoverWindow(AppModel &model, TrelvoActions &actions, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      m_content(new MenuContentView(model, actions, PopoverTab::monitor, false, this)), m_justClosed(QDeadlineTimer(0))
{
    setObjectName(QStringLiteral("TaviTrelvoPopover"));
    setWindowTitle(QStringLiteral("TaviTrelvo"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->setSpacing(0);
    layout->addWidget(m_content);
    // Shortcuts work while the popover has the keyboard (a tray menu's never do).
    addAction(actions.resetTrelvo());
    addAction(actions.openSettings());
    addAction(actions.quit());
    connect(m_content, &MenuContentView::layoutChanged, this, [this] {
        if (isVisible())
            place();
    });
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::toggle(const std::optional<QRect> &anchor)
{
    if (isVisible()) {
        hide();
        return;
    }
    if (!m_justClosed.hasExpired())
        return;
    open(anchor);
}

void PopoverWindow::open(const std::optional<QRect> &anchor)
{
    m_anchor = anchor;
    const Qt::WindowFlags flags = anchor ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
    if (windowFlags() != flags)
        setWindowFlags(flags);
    place();
    show();
    // A window that changed its kind gets a new native window, which may not take the position
    // given before it existed.
    place();
    raise();
    activateWindow();
}

void PopoverWindow::place()
{
    const int width = contentWidth + 2 * kBorder;
    const QSize wanted(width, m_content->heightForWidth(contentWidth) + 2 * kBorder);
    if (!m_anchor) {
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const int height = screen ? std::min(wanted.height(), screen->availableGeometry().height()) : wanted.height();
        setFixedSize(width, height);
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(m_anchor->center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), wanted);
    const QRect frame = popoverGeometry(*m_anchor, wanted, available);
    setFixedSize(frame.size());
    move(frame.topLeft());
}

void PopoverWindow::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(ColorRole::windowBackground));
    painter.setPen(theme.color(ColorRole::tertiaryLabel));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::hideEvent(QHideEvent *event)
{
    m_justClosed = QDeadlineTimer(kReopenGuardMs);
    QWidget::hideEvent(event);
}

void PopoverWindow::changeEvent(QEvent *event)
{
    // The unanchored window behaves like a popover: it goes when the user turns elsewhere.
    if (event->type() == QEvent::ActivationChange && !m_anchor && isVisible() && !isActiveWindow())
        hide();
    QWidget::changeEvent(event);
}

} // namespace tt
