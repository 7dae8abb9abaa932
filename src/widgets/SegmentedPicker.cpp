#include "widgets/SegmentedPicker.h"

#include "widgets/ThemeBinding.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace tt {

namespace {

QString segmentStyle(int index, int count)
{
    const Theme &theme = Theme::current();
    const auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    const QString left = index == 0 ? QStringLiteral("6px") : QStringLiteral("0px");
    const QString right = index == count - 1 ? QStringLiteral("6px") : QStringLiteral("0px");
    return QStringLiteral("QToolButton { border: 1px solid %1; %2 border-top-left-radius: %3;"
                          " border-bottom-left-radius: %3; border-top-right-radius: %4;"
                          " border-bottom-right-radius: %4; background: %5; color: %6; padding: 2px 10px; }"
                          " QToolButton:checked { background: %7; color: white; border-color: %7; }"
                          " QToolButton:disabled { color: %8; }")
        .arg(css(theme.color(ColorRole::tertiaryLabel)), index > 0 ? QStringLiteral("border-left: none;") : QString(),
             left, right, css(theme.color(ColorRole::textBackground)), css(theme.color(ColorRole::label)),
             css(theme.color(ColorRole::accent)), css(theme.color(ColorRole::tertiaryLabel)));
}

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int index = 0; index < titles.size(); ++index) {
        auto *segment = new QToolButton(this);
        segment->setText(titles[index]);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(segment, index);
        layout->addWidget(segment);
    }
    if (auto *first = m_group->button(0))
        first->setChecked(true);
    const int count = int(m_titles.size());
    for (int index = 0; index < count; ++index) {
        QAbstractButton *segment = m_group->button(index);
        bindToTheme(segment, "font", [segment] { segment->setFont(Theme::current().font(TextStyle::callout)); });
        setThemedStyleSheet(segment, [index, count] { return segmentStyle(index, count); });
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit currentIndexChanged(id);
    });
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (QAbstractButton *segment = m_group->button(index))
        segment->setChecked(true);
}

} // namespace tt
