#include "window/FormSection.h"

#include "widgets/Divider.h"
#include "widgets/RoundedPanel.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tt::win {

FormSection::FormSection(const QString &header, const QString &footer, QWidget *parent) : QWidget(parent)
{
    const Theme &theme = Theme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setFont(theme.font(TextStyle::headline));
        m_header->setContentsMargins(4, 0, 4, 0);
        outer->addWidget(m_header);
    }
    RoundedPanel::Style style;
    style.radius = 8;
    style.fill = ColorRole::textBackground;
    style.fillOpacity = 0.6;
    style.stroke = ColorRole::quaternaryLabel;
    auto *card = new RoundedPanel(style, this);
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    outer->addWidget(card);
    if (!footer.isEmpty()) {
        auto *footerLabel = new QLabel(footer, this);
        footerLabel->setWordWrap(true);
        footerLabel->setFont(theme.font(TextStyle::caption));
        footerLabel->setContentsMargins(4, 0, 4, 0);
        setTextColor(footerLabel, ColorRole::secondaryLabel);
        outer->addWidget(footerLabel);
    }
}

void FormSection::addDividerIfNeeded()
{
    if (m_rowCount++ == 0)
        return;
    m_rows->addWidget(makeDivider(this));
}

void FormSection::addRow(QWidget *row)
{
    addDividerIfNeeded();
    row->setContentsMargins(0, 7, 0, 7);
    m_rows->addWidget(row);
}

QLabel *FormSection::addRow(const QString &label, QWidget *value)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *name = new QLabel(label, row);
    name->setFont(Theme::current().font(TextStyle::body));
    // A wrapping text takes the whole width it is given (its lines sit at the right edge by its
    // own alignment): held at its guessed width instead, it needs more lines than the row's
    // height was worked out for, and is clipped. Beside any other value the name takes the room,
    // so a name that wraps (the keep-awake switch's) breaks only where the row is too narrow.
    const auto *text = qobject_cast<const QLabel *>(value);
    const bool wraps = text && text->wordWrap();
    layout->addWidget(name, wraps ? 0 : 1, Qt::AlignVCenter);
    layout->addStretch(0);
    layout->addWidget(value, wraps ? 1 : 0, wraps ? Qt::AlignVCenter : Qt::AlignVCenter | Qt::AlignRight);
    value->setParent(row);
    addRow(row);
    return name;
}

QString FormSection::headerText() const
{
    return m_header ? m_header->text() : QString();
}

} // namespace tt::win
