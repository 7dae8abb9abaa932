#pragma once

#include "agents/IntegrationTarget.h"
#include "window/Pane.h"

#include <QMap>

class QLabel;
class QPushButton;

namespace tt {
class AppModel;
class FlashFlag;
} // namespace tt

namespace tt::win {

class ElidedLinkButton;
class FormSection;
class IntegrationFormRow;
class QueuedRefresh;

// Switches each agent's integration on or off, enforced and advisory apart, with the safety
// prompt to copy and the latest configuration backup.
class IntegrationsPane : public Pane
{
    Q_OBJECT
public:
    explicit IntegrationsPane(AppModel &model, QWidget *parent = nullptr);

    IntegrationFormRow *row(IntegrationTarget target) const { return m_rows.value(target); }
    QPushButton *copyButton() const { return m_copy; }
    bool showsLastBackup() const;
    QString lastBackupText() const;
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void copyPrompt();
    AppModel &m_model;
    QMap<IntegrationTarget, IntegrationFormRow *> m_rows;
    QPushButton *m_copy;
    FormSection *m_backupSection;
    ElidedLinkButton *m_backupLink;
    QueuedRefresh *m_changes;
    FlashFlag *m_copied;
};

} // namespace tt::win
