#include "popover/AgentRow.h"

#include "agents/AgentLogo.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/SymbolView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FlashFlag.h"
#include "widgets/LogoView.h"
#include "widgets/PathText.h"
#include "widgets/Pill.h"
#include "widgets/Uptime.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

namespace {

// A symbol and a one-line text, as one label of the place line.
QWidget *symbolAndText(const QString &symbol, ElidedLabel *&text, QWidget *parent)
{
    auto *part = new QWidget(parent);
    auto *row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    const QFont font = Theme::current().font(TextStyle::caption, FontDesign::monospaced);
    row->addWidget(new SymbolView(symbol, ColorRole::secondaryLabel, QSize(12, 12), 11, part));
    text = new ElidedLabel(QString(), Qt::ElideRight, part);
    text->setFont(font);
    text->setColor(ColorRole::secondaryLabel);
    row->addWidget(text, 1);
    return part;
}

} // namespace

AgentRow::AgentRow(const AgentProcess &agent, const QDateTime &now, Clock &clock, QWidget *parent)
    : RoundedPanel({}, parent), m_agent(agent), m_now(now), m_armed(new FlashFlag(clock, 3.0, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    m_logo = new LogoView(logoKey(agent.kind), symbol(agent.kind), 24, this);
    m_logo->setFixedSize(24, 24);
    row->addWidget(m_logo);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = styledLabel(QString(), TextStyle::callout, ColorRole::label, FontDesign::standard, QFont::DemiBold);
    m_state = new Pill(QString(), std::nullopt, ColorRole::green, this);
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_state);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);

    // An empty line keeps its height, so rows with and without a folder line up.
    auto *place = new QWidget(this);
    place->setMinimumHeight(QFontMetrics(Theme::current().font(TextStyle::caption)).height());
    auto *placeLine = new QHBoxLayout(place);
    placeLine->setContentsMargins(0, 0, 0, 0);
    placeLine->setSpacing(6);
    m_folderPart = symbolAndText(QStringLiteral("folder"), m_folder, place);
    m_branchPart = symbolAndText(QStringLiteral("arrow.triangle.branch"), m_branch, place);
    placeLine->addWidget(m_folderPart, 0);
    placeLine->addWidget(m_branchPart, 0);
    placeLine->addStretch(1);
    texts->addWidget(place);

    m_process = styledLabel(QString(), TextStyle::caption2, ColorRole::tertiaryLabel, FontDesign::monospaced);
    texts->addWidget(m_process);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    m_pause = new PopoverButton(PopoverButton::Kind::symbolOnly, QString(), this);
    m_pause->setTint(ColorRole::label);
    row->addWidget(m_pause);
    connect(m_pause, &QAbstractButton::clicked, this,
            [this] { emit actionRequested(m_agent.isStopped ? PanicAction::resume : PanicAction::pause, m_agent); });

    m_kill = new PopoverButton(PopoverButton::Kind::symbolOnly, QString(), this);
    m_kill->setSymbol(QStringLiteral("xmark.octagon.fill"));
    m_kill->setTint(ColorRole::red);
    m_kill->setToolTip(L("Kill (SIGKILL). Click twice."));
    row->addWidget(m_kill);
    connect(m_kill, &QAbstractButton::clicked, m_armed, &FlashFlag::raise);

    m_confirmKill = new PopoverButton(PopoverButton::Kind::prominent, L("Kill?"), this);
    m_confirmKill->setTint(ColorRole::red);
    m_confirmKill->setControlSize(PopoverButton::Size::small);
    m_confirmKill->setTextStyle(TextStyle::callout);
    row->addWidget(m_confirmKill);
    connect(m_confirmKill, &QAbstractButton::clicked, this, [this] {
        if (!m_armed->isRaised())
            return;
        emit actionRequested(PanicAction::kill, m_agent);
        m_armed->clear();
    });
    connect(m_armed, &FlashFlag::changed, this, &AgentRow::showKillState);

    showKillState();
    showAgent();
}

void AgentRow::setAgent(const AgentProcess &agent)
{
    if (agent == m_agent)
        return;
    m_agent = agent;
    showAgent();
}

void AgentRow::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    showProcessLine();
}

void AgentRow::showAgent()
{
    m_logo->setKey(logoKey(m_agent.kind));
    m_name->setText(rawValue(m_agent.kind));
    m_state->setText(m_agent.isStopped ? L("paused") : L("running"));
    m_state->setTint(m_agent.isStopped ? ColorRole::orange : ColorRole::green);

    m_folderPart->setVisible(m_agent.cwd.has_value());
    if (m_agent.cwd) {
        m_folder->setText(lastPathComponent(*m_agent.cwd));
        m_folderPart->setToolTip(displayPath(*m_agent.cwd));
    }
    m_branchPart->setVisible(m_agent.gitBranch.has_value());
    if (m_agent.gitBranch)
        m_branch->setText(*m_agent.gitBranch);

    m_pause->setSymbol(m_agent.isStopped ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setToolTip(m_agent.isStopped ? L("Resume (SIGCONT)") : L("Pause (SIGSTOP), with all its child processes"));
    showProcessLine();
}

void AgentRow::showProcessLine()
{
    const QString pid = QString::number(m_agent.pid);
    m_process->setText(m_agent.startedAt ? L("pid %@ · up %@", pid, uptime(*m_agent.startedAt, m_now))
                                         : L("pid %@", pid));
}

void AgentRow::showKillState()
{
    const bool armed = m_armed->isRaised();
    m_kill->setVisible(!armed);
    m_confirmKill->setVisible(armed);
}

bool AgentRow::isKillArmed() const
{
    return m_armed->isRaised();
}

QString AgentRow::nameText() const
{
    return m_name->text();
}

QString AgentRow::stateText() const
{
    return m_state->text();
}

QString AgentRow::placeText() const
{
    QStringList parts;
    if (m_agent.cwd)
        parts << m_folder->text();
    if (m_agent.gitBranch)
        parts << m_branch->text();
    return parts.join(u' ');
}

QString AgentRow::processText() const
{
    return m_process->text();
}

} // namespace tt
