#include "window/StatusCapsule.h"

#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/Symbol.h"
#include "widgets/Theme.h"

#include <QPainter>

namespace tt::win {

namespace {
constexpr int kSymbol = 13;
constexpr int kSpacing = 6;
constexpr int kPadH = 10;
constexpr int kPadV = 3;

QFont capsuleFont()
{
    return Theme::current().font(TextStyle::callout, FontDesign::standard, QFont::Medium);
}
} // namespace

StatusCapsule::StatusCapsule(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TrelvoEngine &engine = m_model.engine();
    for (auto signal : {&TrelvoEngine::locksChanged, &TrelvoEngine::queueChanged, &TrelvoEngine::tripChanged})
        connect(&engine, signal, this, &StatusCapsule::refresh);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, this, &StatusCapsule::refresh);
    refresh();
}

QString StatusCapsule::toolTipText(const AppModel &model)
{
    if (const auto verdict = model.engine().tripVerdict())
        return verdict->localized();
    if (const auto reason = model.engine().tripReason())
        return *reason;
    return title(model.phase());
}

void StatusCapsule::refresh()
{
    m_text = title(m_model.phase());
    setToolTip(toolTipText(m_model));
    updateGeometry();
    update();
}

QSize StatusCapsule::sizeHint() const
{
    const QFontMetrics metrics(capsuleFont());
    return {kPadH * 2 + kSymbol + kSpacing + metrics.horizontalAdvance(m_text), metrics.height() + kPadV * 2 + 2};
}

void StatusCapsule::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    const TrelvoPhase phase = m_model.phase();
    const QColor colour = theme.color(phaseColor(phase));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    const QRectF capsule(0, (height() - natural.height()) / 2.0, std::min(width(), natural.width()), natural.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(phaseColor(phase), 0.12));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QRectF symbolRect(capsule.left() + kPadH, capsule.center().y() - kSymbol / 2.0, kSymbol, kSymbol);
    Symbol::paint(painter, symbolRect, phaseSymbol(phase), colour);
    painter.setFont(capsuleFont());
    painter.setPen(theme.color(ColorRole::label));
    painter.drawText(QRectF(symbolRect.right() + kSpacing, capsule.top(),
                            capsule.right() - kPadH - symbolRect.right() - kSpacing, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace tt::win
