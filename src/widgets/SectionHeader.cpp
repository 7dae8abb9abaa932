#include "widgets/SectionHeader.h"

#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tt {

namespace {

void styleLabel(QLabel *label, std::optional<QFont::Weight> weight)
{
    const Theme &theme = Theme::current();
    label->setFont(theme.font(TextStyle::caption2, FontDesign::standard, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.color(ColorRole::secondaryLabel));
    label->setPalette(palette);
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
    const auto restyle = [this] {
        styleLabel(m_title, QFont::DemiBold);
        styleLabel(m_trailing, std::nullopt);
    };
    restyle();
    connect(&Theme::current(), &Theme::changed, this, restyle);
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
