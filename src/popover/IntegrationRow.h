#pragma once

#include "agents/IntegrationTarget.h"
#include "agents/Integrator.h"
#include "widgets/RoundedPanel.h"

class QLabel;

namespace tt {

class AppModel;
class ElidedLabel;
class LogoView;
class Pill;
class Switch;

// One agent the integrator can hook up: logo, name, enforced or advisory, whether it was found,
// its configuration file and the switch that turns protection on. The switch always shows what
// the configuration file holds: a write that failed leaves it as it was, with the error below.
class IntegrationRow : public RoundedPanel
{
    Q_OBJECT
public:
    IntegrationRow(AppModel &model, IntegrationTarget target, QWidget *parent = nullptr);

    IntegrationTarget target() const { return m_target; }
    // The integrator's status of the target, or an empty one when it has none.
    Integrator::Status status() const;
    Switch *toggle() const { return m_switch; }
    Pill *modePill() const { return m_mode; }
    bool showsNotDetected() const;
    bool isFaded() const { return m_faded; }
    QString pathText() const;
    // Empty while there is no error.
    QString errorText() const;
    void refresh();

private:
    AppModel &m_model;
    IntegrationTarget m_target;
    bool m_faded = false;
    LogoView *m_logo;
    QLabel *m_name;
    Pill *m_mode;
    Pill *m_notDetected;
    ElidedLabel *m_path;
    Switch *m_switch;
    QLabel *m_error;
};

} // namespace tt
