#pragma once

#include "server/ServerState.h"

#include <QWidget>

class QLabel;

namespace tt {

class AppModel;
class ElidedLabel;
class FlashFlag;
class IntegrationRow;
class LineLimitedLabel;
class PopoverButton;
class ServerDot;

// The popover's third tab: one switch per agent integration, where the lock server listens and
// where the hook script lives, and the safety prompt for agents without an integration. The
// integrator reads the configuration files again each time the tab appears.
class SetupTab : public QWidget
{
    Q_OBJECT
public:
    explicit SetupTab(AppModel &model, QWidget *parent = nullptr);

    QList<IntegrationRow *> rows() const { return m_rows; }
    // Empty while hidden.
    QString backupText() const;
    QString addressText() const;
    QString serverWord() const;
    QString failureText() const;
    QString portNoteText() const;
    QString hookText() const;
    QString scriptsErrorText() const;
    PopoverButton *copyButton() const { return m_copy; }
    bool isCopied() const;
    void copyPrompt();

    // "listening", "offline" or "starting", localised.
    static QString serverLabel(const ServerState &state);

signals:
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void refreshBackup();
    void refreshServer();
    void showCopyState();

    AppModel &m_model;
    QList<IntegrationRow *> m_rows;
    LineLimitedLabel *m_backup;
    ServerDot *m_dot;
    QLabel *m_address;
    QLabel *m_serverWord;
    QLabel *m_failure;
    QLabel *m_portNote;
    ElidedLabel *m_hook;
    QLabel *m_scriptsError;
    FlashFlag *m_copied;
    PopoverButton *m_copy;
};

} // namespace tt
