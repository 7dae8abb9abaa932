#include "window/PaneHeader.h"

#include "core/Localization.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tt::win {

PaneHeader::PaneHeader(const QString &title, QWidget *parent) : QWidget(parent)
{
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setFont(theme.font(TextStyle::headline));
    m_count = new QLabel(this);
    m_count->setFont(theme.font(TextStyle::headline));
    setTextColor(m_count, ColorRole::secondaryLabel);
    m_note = new QLabel(this);
    m_note->setFont(theme.font(TextStyle::caption));
    m_note->setMinimumWidth(0);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(m_note, ColorRole::secondaryLabel);
    layout->addWidget(titleLabel, 0, Qt::AlignBaseline);
    layout->addWidget(m_count, 0, Qt::AlignBaseline);
    layout->addStretch(0);
    layout->addWidget(m_note, 1, Qt::AlignBaseline);
}

void PaneHeader::setCount(int count)
{
    m_count->setText(L("%lld", qlonglong(count)));
}

void PaneHeader::setNote(const QString &note)
{
    m_note->setText(note);
    m_note->setToolTip(note);
}

QString PaneHeader::countText() const
{
    return m_count->text();
}

QString PaneHeader::noteText() const
{
    return m_note->text();
}

} // namespace tt::win
