#include "window/IntegrationsPane.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FileManager.h"
#include "widgets/FlashFlag.h"
#include "widgets/SafetyPrompt.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "widgets/ThemeBinding.h"
#include "window/ElidedLinkButton.h"
#include "window/FormSection.h"
#include "window/IntegrationFormRow.h"
#include "window/QueuedRefresh.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tt::win {

IntegrationsPane::IntegrationsPane(AppModel &model, QWidget *parent) : Pane(parent), m_model(model)
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(20);

    auto *enforced = new FormSection(
        L("Enforced"),
        L("Hooks run before every edit. A busy file or a deployed trelvo blocks the edit and tells the agent why."),
        content);
    auto *advisory = new FormSection(L("Advisory (MCP)"),
                                     L("These agents get acquire_file_lock and release_file_lock tools. They only help "
                                       "when the model calls them, so add the Safety Prompt to the agent's rules."),
                                     content);
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        auto *row = new IntegrationFormRow(target, content);
        connect(row, &IntegrationFormRow::toggled, this, [this, row](IntegrationTarget t, bool on) {
            Integrator &integrator = m_model.integrator();
            integrator.setEnabled(t, on);
            // A write that failed changes no status, so no change signal puts the switch back.
            row->setStatus(integrator.status(t).value_or(Integrator::Status{}));
        });
        (target.isEnforced() ? enforced : advisory)->addRow(row);
        m_rows.insert(target, row);
    }
    layout->addWidget(enforced);
    layout->addWidget(advisory);

    auto *prompt = new FormSection(L("Safety Prompt"), {}, content);
    auto *promptBox = new QWidget(content);
    auto *promptLayout = new QVBoxLayout(promptBox);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    auto *promptText = new QLabel(safetyPromptText(), promptBox);
    promptText->setWordWrap(true);
    promptText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    promptText->setFont(Theme::current().font(TextStyle::caption, FontDesign::monospaced));
    setTextColor(promptText, ColorRole::secondaryLabel);
    promptLayout->addWidget(promptText);
    auto *buttonLine = new QHBoxLayout;
    buttonLine->addStretch(1);
    m_copy = new QPushButton(L("Copy Safety Prompt"), promptBox);
    connect(m_copy, &QPushButton::clicked, this, &IntegrationsPane::copyPrompt);
    m_copied = new FlashFlag(m_model.clock(), 1.5, this);
    connect(m_copied, &FlashFlag::changed, this,
            [this](bool copied) { m_copy->setText(copied ? L("Copied") : L("Copy Safety Prompt")); });
    buttonLine->addWidget(m_copy);
    promptLayout->addLayout(buttonLine);
    prompt->addRow(promptBox);
    layout->addWidget(prompt);

    m_backupSection = new FormSection({}, {}, content);
    m_backupLink = new ElidedLinkButton(content);
    m_backupSection->addRow(L("Last backup"), m_backupLink);
    connect(m_backupLink, &QPushButton::clicked, this, [this] {
        if (auto backup = m_model.integrator().lastBackup())
            FileManager::current().reveal(*backup);
    });
    layout->addWidget(m_backupSection);
    layout->addStretch(1);

    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    connect(&m_model.integrator(), &Integrator::statusesChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.integrator(), &Integrator::lastBackupChanged, m_changes, &QueuedRefresh::request);
    refresh();
}

void IntegrationsPane::refresh()
{
    const Integrator &integrator = m_model.integrator();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setStatus(integrator.status(it.key()).value_or(Integrator::Status{}));
    const auto backup = integrator.lastBackup();
    m_backupSection->setVisible(backup.has_value());
    m_backupLink->setFullText(backup ? displayPath(*backup) : QString());
}

bool IntegrationsPane::showsLastBackup() const
{
    return !m_backupSection->isHidden();
}

QString IntegrationsPane::lastBackupText() const
{
    return m_backupLink->text();
}

void IntegrationsPane::showEvent(QShowEvent *event)
{
    Pane::showEvent(event);
    m_model.integrator().refresh(); // picks up installs and edits made outside the program
}

void IntegrationsPane::copyPrompt()
{
    Clipboard::current().setText(safetyPromptText());
    m_copied->raise();
}

} // namespace tt::win
