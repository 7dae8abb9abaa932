#include "widgets/PortChip.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FlashFlag.h"
#include "widgets/ServerDot.h"
#include "widgets/TextColor.h"
#include "widgets/ThemeBinding.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace tt {

namespace {

constexpr double kCopiedSeconds = 1.5;

} // namespace

PortChip::PortChip(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_dot(new ServerDot(model.serverState(), this)), m_label(new QLabel(this)),
      m_copied(new FlashFlag(model.clock(), kCopiedSeconds, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    m_label->setTextFormat(Qt::PlainText);
    setTextColor(m_label, ColorRole::label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(&model, &AppModel::serverStateChanged, this, &PortChip::refresh);
    connect(m_copied, &FlashFlag::changed, this, &PortChip::refresh);
    bindToTheme(m_label, "font", [this] {
        m_label->setFont(Theme::current().font(TextStyle::caption, FontDesign::monospaced));
        updateGeometry();
    });
    refresh();
}

bool PortChip::isCopied() const
{
    return m_copied->isRaised();
}

quint16 PortChip::shownPort() const
{
    const ServerState state = m_model.serverState();
    if (state.kind == ServerState::Kind::listening)
        return state.port;
    return m_model.options().port;
}

QString PortChip::labelText() const
{
    return m_label->text();
}

void PortChip::copy()
{
    const QString port = QString::number(shownPort());
    Clipboard::current().setText(QStringLiteral("curl -s http://127.0.0.1:") + port + QStringLiteral("/status"));
    m_copied->raise();
}

void PortChip::mousePressEvent(QMouseEvent *event)
{
    m_focus.mousePressed();
    update();
    QWidget::mousePressEvent(event);
}

void PortChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        copy();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PortChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        copy();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PortChip::focusInEvent(QFocusEvent *event)
{
    m_focus.focusIn(event->reason());
    QWidget::focusInEvent(event);
}

void PortChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::current().color(ColorRole::quaternaryLabel, 0.6));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    if (showsFocusRing()) {
        painter.setPen(QPen(Theme::current().color(ColorRole::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = bounds.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void PortChip::refresh()
{
    const QString port = QString::number(shownPort());
    m_dot->setState(m_model.serverState());
    m_label->setText(isCopied() ? L("curl copied") : QStringLiteral("127.0.0.1:") + port);
    setToolTip(L("Copy: curl -s http://127.0.0.1:%@/status", port));
    setAccessibleName(m_label->text());
    updateGeometry();
    update();
}

} // namespace tt
