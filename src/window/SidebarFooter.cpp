#include "window/SidebarFooter.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Divider.h"
#include "widgets/ServerDot.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "window/PaneIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tt::win {

SidebarFooter::SidebarFooter(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    const Theme &theme = Theme::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(makeDivider(this));

    auto *serverRow = new QHBoxLayout;
    serverRow->setSpacing(6);
    auto *dotFrame = new QWidget(this);
    dotFrame->setFixedWidth(16);
    auto *dotLayout = new QHBoxLayout(dotFrame);
    dotLayout->setContentsMargins(0, 0, 0, 0);
    m_dot = new ServerDot(m_model.serverState(), dotFrame);
    dotLayout->addWidget(m_dot, 0, Qt::AlignCenter);
    serverRow->addWidget(dotFrame);
    m_server = new QLabel(this);
    m_server->setFont(theme.font(TextStyle::caption, FontDesign::monospaced));
    setTextColor(m_server, ColorRole::secondaryLabel);
    serverRow->addWidget(m_server, 1);
    layout->addLayout(serverRow);

    auto *awakeRow = new QHBoxLayout;
    awakeRow->setSpacing(6);
    m_awakeSymbol = new QLabel(this);
    m_awakeSymbol->setFixedWidth(16);
    m_awakeSymbol->setAlignment(Qt::AlignCenter);
    awakeRow->addWidget(m_awakeSymbol);
    m_awake = new QLabel(this);
    m_awake->setFont(theme.font(TextStyle::caption));
    setTextColor(m_awake, ColorRole::secondaryLabel);
    awakeRow->addWidget(m_awake, 1);
    layout->addLayout(awakeRow);

    connect(&m_model, &AppModel::serverStateChanged, this, &SidebarFooter::refresh);
    connect(&m_model.keepAwake(), &KeepAwake::activeChanged, this, &SidebarFooter::refresh);
    refresh();
}

QString SidebarFooter::serverText(const ServerState &state)
{
    switch (state.kind) {
    case ServerState::Kind::listening: return QStringLiteral("127.0.0.1:") + QString::number(state.port);
    case ServerState::Kind::starting: return L("starting…");
    case ServerState::Kind::failed: return L("server offline");
    }
    return {};
}

void SidebarFooter::refresh()
{
    const ServerState state = m_model.serverState();
    m_dot->setState(state);
    m_server->setText(serverText(state));
    const bool awake = m_model.keepAwake().isActive();
    if (awake)
        setSymbolPixmap(m_awakeSymbol, QStringLiteral("cup.and.saucer.fill"), ColorRole::green, 11);
    else
        setSymbolPixmap(m_awakeSymbol, QStringLiteral("moon.zzz"), ColorRole::secondaryLabel, 11);
    m_awake->setText(awake ? L("Keeping computer awake") : L("Sleep allowed"));
}

QString SidebarFooter::serverLabelText() const
{
    return m_server->text();
}

QString SidebarFooter::keepAwakeText() const
{
    return m_awake->text();
}

} // namespace tt::win
