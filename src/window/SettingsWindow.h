#pragma once

#include "server/ServerState.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tt {

class AppModel;
class Switch;

// The Settings form in a window of its own, 520 wide.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel &model, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    static constexpr int formWidth = 520;
    // The program's version as the form shows it.
    static QString versionText();
    // The source page's address (a build setting); empty when none was configured.
    static QString sourceAddress();

    QComboBox *languagePicker() const { return m_language; }
    Switch *keepAwakeSwitch() const { return m_keepAwake; }
    QString addressText() const;
    QString lockLifetimeText() const;
    QString sourceText() const;
    bool sourceIsLink() const;
    QPushButton *hookLink() const { return m_hook; }
    QPushButton *mcpLink() const { return m_mcp; }
    QPushButton *snapshotsButton() const { return m_snapshots; }
    QPushButton *backupsButton() const { return m_backups; }

    // "127.0.0.1:PORT" while listening, "offline" otherwise.
    static QString addressFor(const ServerState &state);
    // "N seconds" with the lifetime truncated toward zero.
    static QString lockLifetimeFor(double lockTTL);

private:
    void refresh();
    void languagePicked(int index);

    AppModel &m_model;
    QComboBox *m_language;
    Switch *m_keepAwake;
    QLabel *m_address;
    QLabel *m_lifetime;
    QPushButton *m_hook;
    QPushButton *m_mcp;
    QPushButton *m_snapshots;
    QPushButton *m_backups;
    QLabel *m_source;
};

} // namespace tt
