#include "popover/StatTile.h"

#include "core/Localization.h"
#include "popover/PopoverStyle.h"
#include "widgets/ElidedLabel.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

StatTile::StatTile(const QString &label, ColorRole tint, QWidget *parent) : RoundedPanel({}, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(1);
    m_number = styledLabel(QString(), TextStyle::title2, tint, FontDesign::monospaced, QFont::DemiBold);
    m_label = new ElidedLabel(label, Qt::ElideRight, this);
    m_label->setFont(Theme::current().font(TextStyle::caption2));
    m_label->setColor(ColorRole::secondaryLabel);
    column->addWidget(m_number);
    column->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setValue(0);
}

void StatTile::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_number->setText(L("%lld", qlonglong(value)));
}

QString StatTile::valueText() const
{
    return m_number->text();
}

QString StatTile::labelText() const
{
    return m_label->text();
}

} // namespace tt
