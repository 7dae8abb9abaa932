#include "popover/IntegrationRow.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "popover/PopoverStyle.h"
#include "server/AppModel.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LogoView.h"
#include "widgets/Pill.h"
#include "widgets/Switch.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

namespace {
constexpr qreal fadedOpacity = 0.6;
}

IntegrationRow::IntegrationRow(AppModel &model, IntegrationTarget target, QWidget *parent)
    : RoundedPanel({}, parent), m_model(model), m_target(target)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(3);

    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    m_logo = new LogoView(target.logoKey(), QStringLiteral("cpu"), 22, this);
    m_logo->setFixedSize(22, 22);
    line->addWidget(m_logo);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(5);
    m_name = styledLabel(target.name(), TextStyle::callout, ColorRole::label, FontDesign::standard, QFont::Medium);
    if (target.isEnforced()) {
        m_mode = new Pill(L("enforced"), QStringLiteral("lock.shield"), ColorRole::green, this);
        m_mode->setToolTip(L("Hooks run before every edit; a busy file or a deployed trelvo blocks the edit."));
    } else {
        m_mode = new Pill(L("advisory"), QStringLiteral("hand.raised"), ColorRole::secondaryLabel, this);
        m_mode->setToolTip(L(
            "MCP tools: protection works when the model calls acquire_file_lock. Add the Safety Prompt to its rules."));
    }
    m_notDetected = new Pill(L("not detected"), std::nullopt, ColorRole::secondaryLabel, this);
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_mode);
    nameLine->addWidget(m_notDetected);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    m_path = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_path->setFont(Theme::current().font(TextStyle::caption2, FontDesign::monospaced));
    texts->addWidget(m_path);
    line->addLayout(texts, 1);
    line->addSpacing(4);

    m_switch = new Switch(QString(), Switch::Size::small, this);
    m_switch->setCheckable(true);
    line->addWidget(m_switch);
    column->addLayout(line);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        m_model.integrator().setEnabled(m_target, on);
        // Whatever the write did, the switch shows the file's state.
        refresh();
    });

    m_error = styledLabel(QString(), TextStyle::caption2, ColorRole::red);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    refresh();
}

Integrator::Status IntegrationRow::status() const
{
    return m_model.integrator().status(m_target).value_or(Integrator::Status{});
}

void IntegrationRow::refresh()
{
    const Integrator::Status current = status();
    const bool present = current.installed || current.enabled;
    m_faded = !present;
    const qreal opacity = present ? 1.0 : fadedOpacity;
    m_logo->setSaturation(present ? 1.0 : 0.0);
    Style faded;
    faded.fillOpacity = 0.5 * opacity;
    setStyle(faded);
    setTextColor(m_name, ColorRole::label, opacity);
    m_path->setColor(ColorRole::secondaryLabel, opacity);
    m_path->setText(displayPath(current.configPath));
    m_notDetected->setVisible(!current.installed);
    {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(current.enabled);
    }
    m_switch->setEnabled(present);
    m_error->setText(current.error.value_or(QString()));
    m_error->setVisible(current.error.has_value());
}

bool IntegrationRow::showsNotDetected() const
{
    return !m_notDetected->isHidden();
}

QString IntegrationRow::pathText() const
{
    return m_path->text();
}

QString IntegrationRow::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

} // namespace tt
