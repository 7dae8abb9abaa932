#pragma once

#include "agents/AgentProcess.h"
#include "widgets/RoundedPanel.h"

#include <QDateTime>

class QLabel;

namespace tt {

class Clock;
class ElidedLabel;
class FlashFlag;
class LogoView;
class Pill;
class PopoverButton;
class SymbolView;

// One running agent: logo, name and state, working folder and branch, pid and uptime, and the
// pause/resume and two-click kill buttons. The kill is armed by the first click for 3 seconds;
// "Kill?" asks for it once and disarms.
class AgentRow : public RoundedPanel
{
    Q_OBJECT
public:
    AgentRow(const AgentProcess &agent, const QDateTime &now, Clock &clock, QWidget *parent = nullptr);

    void setAgent(const AgentProcess &agent);
    void setNow(const QDateTime &now);
    const AgentProcess &agent() const { return m_agent; }

    bool isKillArmed() const;
    PopoverButton *pauseButton() const { return m_pause; }
    PopoverButton *killButton() const { return m_kill; }
    PopoverButton *confirmKillButton() const { return m_confirmKill; }
    QString nameText() const;
    QString stateText() const; // the pill: "running" or "paused"
    QString placeText() const; // folder and branch, as shown
    QString processText() const;

signals:
    // Pause, resume or kill this agent's process tree.
    void actionRequested(tt::PanicAction action, const tt::AgentProcess &agent);

private:
    void showAgent();
    void showProcessLine();
    void showKillState();

    AgentProcess m_agent;
    QDateTime m_now;
    FlashFlag *m_armed;
    LogoView *m_logo;
    QLabel *m_name;
    Pill *m_state;
    QWidget *m_folderPart;
    ElidedLabel *m_folder;
    QWidget *m_branchPart;
    ElidedLabel *m_branch;
    QLabel *m_process;
    PopoverButton *m_pause;
    PopoverButton *m_kill;
    PopoverButton *m_confirmKill;
};

} // namespace tt
