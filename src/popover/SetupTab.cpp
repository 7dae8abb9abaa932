#include "popover/SetupTab.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "popover/IntegrationRow.h"
#include "popover/LineLimitedLabel.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "server/AppModel.h"
#include "widgets/Card.h"
#include "widgets/Clipboard.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FlashFlag.h"
#include "widgets/SafetyPrompt.h"
#include "widgets/SectionHeader.h"
#include "widgets/ServerDot.h"

#include <QBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace tt {

namespace {
constexpr std::uint16_t preferredPort = 49152;
}

QString SetupTab::serverLabel(const ServerState &state)
{
    switch (state.kind) {
    case ServerState::Kind::listening: return L("listening");
    case ServerState::Kind::failed: return L("offline");
    case ServerState::Kind::starting: return L("starting");
    }
    return QString();
}

SetupTab::SetupTab(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_copied(new FlashFlag(model.clock(), 2.0, this))
{
    const Theme &theme = Theme::current();
    setAttribute(Qt::WA_StaticContents); // a taller tab repaints only what moved
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(new SectionHeader(L("One-click integrations"), std::nullopt, this));
    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    for (const IntegrationTarget &target : IntegrationTarget::allCases()) {
        auto *row = new IntegrationRow(model, target, this);
        m_rows << row;
        rows->addWidget(row);
    }
    column->addLayout(rows);
    m_backup = new LineLimitedLabel(QString(), 2, Qt::ElideMiddle, this);
    m_backup->setFont(theme.font(TextStyle::caption2));
    m_backup->setColor(ColorRole::secondaryLabel);
    column->addWidget(m_backup);

    column->addWidget(new SectionHeader(L("Local lock server"), std::nullopt, this));
    auto *card = new Card(this);
    auto *addressLine = new QHBoxLayout;
    addressLine->setSpacing(6);
    m_dot = new ServerDot(model.serverState(), card);
    m_address = styledLabel(QString(), TextStyle::callout, ColorRole::label, FontDesign::monospaced);
    m_serverWord = styledLabel(QString(), TextStyle::caption, ColorRole::secondaryLabel);
    addressLine->addWidget(m_dot);
    addressLine->addWidget(m_address);
    addressLine->addStretch(1);
    addressLine->addWidget(m_serverWord);
    card->contentLayout()->addLayout(addressLine);
    m_failure = styledLabel(QString(), TextStyle::caption, ColorRole::red);
    m_failure->setWordWrap(true);
    m_portNote = styledLabel(QString(), TextStyle::caption2, ColorRole::secondaryLabel);
    m_portNote->setWordWrap(true);
    m_hook = new ElidedLabel(QString(), Qt::ElideMiddle, card);
    m_hook->setFont(theme.font(TextStyle::caption2));
    m_hook->setColor(ColorRole::secondaryLabel);
    m_scriptsError = styledLabel(QString(), TextStyle::caption2, ColorRole::red);
    m_scriptsError->setWordWrap(true);
    card->contentLayout()->addWidget(m_failure);
    card->contentLayout()->addWidget(m_portNote);
    card->contentLayout()->addWidget(m_hook);
    card->contentLayout()->addWidget(m_scriptsError);
    column->addWidget(card);

    column->addWidget(new SectionHeader(L("Other agents"), std::nullopt, this));
    QLabel *rules = styledLabel(
        L("Paste this into any agent's rules (AGENTS.md, CLAUDE.md, GEMINI.md, .cursorrules) so it locks before every "
          "edit."),
        TextStyle::caption, ColorRole::secondaryLabel);
    rules->setWordWrap(true);
    column->addWidget(rules);
    m_copy = new PopoverButton(PopoverButton::Kind::prominent, QString(), this);
    m_copy->setControlSize(PopoverButton::Size::large);
    m_copy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_copy);
    column->addStretch(1);
    connect(m_copy, &QAbstractButton::clicked, this, &SetupTab::copyPrompt);
    connect(m_copied, &FlashFlag::changed, this, &SetupTab::showCopyState);

    connect(&model.integrator(), &Integrator::statusesChanged, this, &SetupTab::refreshRows);
    connect(&model.integrator(), &Integrator::lastBackupChanged, this, &SetupTab::refreshBackup);
    connect(&model, &AppModel::serverStateChanged, this, &SetupTab::refreshServer);

    refreshBackup();
    refreshServer();
    showCopyState();
}

void SetupTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The files may have changed while the tab was away (an agent's installer, the user).
    if (!event->spontaneous())
        m_model.integrator().refresh();
}

void SetupTab::refreshRows()
{
    for (IntegrationRow *row : std::as_const(m_rows))
        row->refresh();
    emit contentChanged();
}

void SetupTab::refreshBackup()
{
    const std::optional<QString> backup = m_model.integrator().lastBackup();
    m_backup->setText(backup ? L("Backup saved: %@", displayPath(*backup)) : QString());
    m_backup->setVisible(backup.has_value());
    emit contentChanged();
}

void SetupTab::refreshServer()
{
    const ServerState state = m_model.serverState();
    const bool listening = state.kind == ServerState::Kind::listening;
    const std::uint16_t port = listening ? state.port : m_model.options().port;
    m_dot->setState(state);
    m_address->setText(QStringLiteral("127.0.0.1:") + QString::number(port));
    m_serverWord->setText(serverLabel(state));
    const bool failed = state.kind == ServerState::Kind::failed;
    m_failure->setText(failed ? state.message : QString());
    m_failure->setVisible(failed);
    // Only when 49152 was asked for and is busy: a port the user chose is no sign of that.
    const bool moved = listening && state.port != preferredPort && m_model.options().port == preferredPort;
    m_portNote->setText(moved ? L("49152 is taken by another process (often a short-lived outgoing connection), so %@ "
                                  "is used. Hooks and the MCP server find it automatically.",
                                  QString::number(port))
                              : QString());
    m_portNote->setVisible(moved);
    const ScriptInstaller::Installed &scripts = m_model.scripts();
    m_hook->setText(L("Hook: %@", displayPath(scripts.hook)));
    m_scriptsError->setText(scripts.error.value_or(QString()));
    m_scriptsError->setVisible(scripts.error.has_value());
    emit contentChanged();
}

void SetupTab::copyPrompt()
{
    Clipboard::current().setText(safetyPromptText());
    m_copied->raise();
}

bool SetupTab::isCopied() const
{
    return m_copied->isRaised();
}

void SetupTab::showCopyState()
{
    const bool copied = m_copied->isRaised();
    m_copy->setText(copied ? L("Copied!") : L("Copy Global Safety Prompt"));
    m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.clipboard"));
    m_copy->updateGeometry();
}

QString SetupTab::backupText() const
{
    return m_backup->isHidden() ? QString() : m_backup->text();
}

QString SetupTab::addressText() const
{
    return m_address->text();
}

QString SetupTab::serverWord() const
{
    return m_serverWord->text();
}

QString SetupTab::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

QString SetupTab::portNoteText() const
{
    return m_portNote->isHidden() ? QString() : m_portNote->text();
}

QString SetupTab::hookText() const
{
    return m_hook->text();
}

QString SetupTab::scriptsErrorText() const
{
    return m_scriptsError->isHidden() ? QString() : m_scriptsError->text();
}

} // namespace tt
