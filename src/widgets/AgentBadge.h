#pragma once

#include "widgets/Theme.h"

#include <QWidget>

namespace tt {

class LogoView;
class ElidedLabel;

// An agent id in a capsule with the agent's logo (12 px, fallback "person.crop.circle"), caption2
// monospaced medium, one line (cut at the tail), in `tint` on `tint` at 12 %.
class AgentBadge : public QWidget
{
    Q_OBJECT
public:
    AgentBadge(const QString &agent, ColorRole tint, QWidget *parent = nullptr);
    void setAgent(const QString &agent);
    QString agent() const { return m_agent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_agent;
    ColorRole m_tint;
    LogoView *m_logo;
    ElidedLabel *m_label;
};

} // namespace tt
