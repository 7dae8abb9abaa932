#include "popover/QueueRow.h"

#include "core/Localization.h"
#include "popover/PopoverStyle.h"
#include "popover/SymbolView.h"
#include "widgets/AgentBadge.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PathText.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

QueueRow::QueueRow(const QueuedRequest &request, const QDateTime &now, QWidget *parent)
    : RoundedPanel({}, parent), m_request(request), m_now(now)
{
    Style style;
    style.fill = ColorRole::orange;
    style.fillOpacity = 0.08;
    style.stroke = ColorRole::orange;
    style.strokeOpacity = 0.3;
    setStyle(style);

    const Theme &theme = Theme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("hourglass"), ColorRole::orange, QSize(18, 18), 15, this));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_agent = new AgentBadge(request.agent, ColorRole::orange, this);
    m_waiting = new ElidedLabel(QString(), Qt::ElideRight, this);
    m_waiting->setFont(theme.font(TextStyle::caption, FontDesign::monospaced));
    m_waiting->setColor(ColorRole::secondaryLabel);
    texts->addWidget(m_agent, 0, Qt::AlignLeft);
    texts->addWidget(m_waiting);
    row->addLayout(texts, 1);

    m_waited = styledLabel(QString(), TextStyle::callout, ColorRole::orange, FontDesign::monospaced, QFont::DemiBold);
    row->addWidget(m_waited);
    showRequest();
}

void QueueRow::setRequest(const QueuedRequest &request)
{
    if (request == m_request)
        return;
    m_request = request;
    showRequest();
}

void QueueRow::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    showTime();
}

void QueueRow::showRequest()
{
    m_agent->setAgent(m_request.agent);
    m_waiting->setText(L("waiting for %@", lastPathComponent(m_request.path)));
    showTime();
}

void QueueRow::showTime()
{
    // Truncated toward zero; a request newer than the tick shows 0.
    const qint64 waited = std::max<qint64>(0, m_request.since.msecsTo(m_now) / 1000);
    m_waited->setText(L("%llds", qlonglong(waited)));
}

QString QueueRow::agentText() const
{
    return m_agent->agent();
}

QString QueueRow::waitingText() const
{
    return m_waiting->text();
}

QString QueueRow::waitedText() const
{
    return m_waited->text();
}

} // namespace tt
