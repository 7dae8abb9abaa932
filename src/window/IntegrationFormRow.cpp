#include "window/IntegrationFormRow.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "widgets/ElidedLabel.h"
#include "widgets/Switch.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "widgets/ThemeBinding.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tt::win {

namespace {

// Grey and faded: saturation 0 per pixel, alpha kept and multiplied by 0.6.
QPixmap greyed(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, int(qAlpha(line[x]) * 0.6));
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
}

} // namespace

IntegrationFormRow::IntegrationFormRow(IntegrationTarget target, QWidget *parent) : QWidget(parent), m_target(target)
{
    const Theme &theme = Theme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    m_logo = new QLabel(this);
    m_logo->setFixedSize(22, 22);
    line->addWidget(m_logo);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *name = new QLabel(target.name(), this);
    name->setFont(theme.font(TextStyle::body));
    nameLine->addWidget(name);
    m_notInstalled = new QLabel(L("Not installed"), this);
    m_notInstalled->setFont(theme.font(TextStyle::caption));
    setTextColor(m_notInstalled, ColorRole::tertiaryLabel);
    nameLine->addWidget(m_notInstalled);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    m_path = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_path->setFont(theme.font(TextStyle::caption, FontDesign::monospaced));
    m_path->setColor(ColorRole::secondaryLabel);
    texts->addWidget(m_path);
    line->addLayout(texts, 1);

    m_switch = new Switch(QString(), Switch::Size::small, this);
    m_switch->setCheckable(true);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
    outer->addLayout(line);

    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setFont(theme.font(TextStyle::caption));
    setTextColor(m_error, ColorRole::red);
    m_error->hide();
    outer->addWidget(m_error);

    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { emit toggled(m_target, on); });
    setStatus({});
}

void IntegrationFormRow::setStatus(const Integrator::Status &status)
{
    const bool active = status.installed || status.enabled;
    bindToTheme(m_logo, "pixmap", [this, active] {
        const QPixmap logo = logoPixmap(m_target.logoKey(), QStringLiteral("cpu"), 22);
        m_logo->setPixmap(active ? logo : greyed(logo));
    });
    m_notInstalled->setVisible(!status.installed);
    const QString shown = displayPath(status.configPath);
    m_path->setText(oneLine(shown));
    {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(status.enabled);
    }
    m_switch->setEnabled(active);
    m_error->setVisible(status.error.has_value());
    m_error->setText(status.error.value_or(QString()));
}

bool IntegrationFormRow::showsNotInstalled() const
{
    return !m_notInstalled->isHidden();
}

QString IntegrationFormRow::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString IntegrationFormRow::pathText() const
{
    return m_path->text();
}

} // namespace tt::win
