#include "widgets/ServerDot.h"

#include "widgets/Theme.h"

#include <QPainter>

namespace tt {

namespace {

ColorRole dotColor(const ServerState &state)
{
    switch (state.kind) {
    case ServerState::Kind::listening: return ColorRole::green;
    case ServerState::Kind::failed: return ColorRole::red;
    case ServerState::Kind::starting: return ColorRole::gray;
    }
    return ColorRole::gray;
}

} // namespace

ServerDot::ServerDot(const ServerState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setFixedSize(7, 7);
}

void ServerDot::setState(const ServerState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

QSize ServerDot::sizeHint() const
{
    return QSize(7, 7);
}

void ServerDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::current().color(dotColor(m_state)));
    painter.drawEllipse(QRectF(0, 0, 7, 7));
}

} // namespace tt
