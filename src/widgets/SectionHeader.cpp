#include "widgets/SectionHeader.h"

#include "widgets/TextColor.h"
#include "widgets/ThemeBinding.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tt {

namespace {

void styleLabel(QLabel *label, std::optional<QFont::Weight> weight)
{
    bindToTheme(label, "font", [label, weight] {
        label->setFont(Theme::current().font(TextStyle::caption2, FontDesign::standard, weight));
    });
    setTextColor(label, ColorRole::secondaryLabel);
}

} // namespace

SectionHeader::SectionHeader(const QString &title, const std::optional<QString> &trailing, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title.toUpper(), this)), m_trailing(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_trailing);
    m_title->setTextFormat(Qt::PlainText);
    m_trailing->setTextFormat(Qt::PlainText);
    styleLabel(m_title, QFont::DemiBold);
    styleLabel(m_trailing, std::nullopt);
    setTrailing(trailing);
}

void SectionHeader::setTrailing(const std::optional<QString> &trailing)
{
    m_trailing->setText(trailing.value_or(QString()));
    m_trailing->setVisible(trailing.has_value());
}

QString SectionHeader::titleText() const
{
    return m_title->text();
}

QString SectionHeader::trailingText() const
{
    return m_trailing->isVisibleTo(this) ? m_trailing->text() : QString();
}

} // namespace tt
