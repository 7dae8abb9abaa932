#pragma once

#include "core/QueuedRequest.h"
#include "widgets/RoundedPanel.h"

#include <QDateTime>

class QLabel;

namespace tt {

class AgentBadge;
class ElidedLabel;

// One request waiting for a lock: who waits, for which file, and for how many seconds.
class QueueRow : public RoundedPanel
{
    Q_OBJECT
public:
    QueueRow(const QueuedRequest &request, const QDateTime &now, QWidget *parent = nullptr);
    void setRequest(const QueuedRequest &request);
    void setNow(const QDateTime &now);
    const QueuedRequest &request() const { return m_request; }

    QString agentText() const;
    QString waitingText() const;
    QString waitedText() const;

private:
    void showRequest();
    void showTime();

    QueuedRequest m_request;
    QDateTime m_now;
    AgentBadge *m_agent;
    ElidedLabel *m_waiting;
    QLabel *m_waited;
};

} // namespace tt
