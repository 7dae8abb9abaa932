#pragma once

#include "agents/IntegrationTarget.h"
#include "agents/Integrator.h"

#include <QWidget>

class QLabel;

namespace tt {
class ElidedLabel;
class Switch;
} // namespace tt

namespace tt::win {

// One agent configuration: a switch with its logo, name, "Not installed" when so, the file it
// edits, and the last error in red.
class IntegrationFormRow : public QWidget
{
    Q_OBJECT
public:
    IntegrationFormRow(IntegrationTarget target, QWidget *parent = nullptr);
    void setStatus(const Integrator::Status &status);

    Switch *toggle() const { return m_switch; }
    bool showsNotInstalled() const;
    QString errorText() const;
    QString pathText() const;

signals:
    void toggled(tt::IntegrationTarget target, bool on);

private:
    IntegrationTarget m_target;
    Switch *m_switch;
    QLabel *m_logo;
    QLabel *m_notInstalled;
    ElidedLabel *m_path;
    QLabel *m_error;
};

} // namespace tt::win
