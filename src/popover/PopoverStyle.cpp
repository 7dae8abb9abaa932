#include "popover/PopoverStyle.h"

#include <QLabel>

namespace tt {

QLabel *styledLabel(const QString &text, TextStyle style, ColorRole color, FontDesign design,
                    std::optional<QFont::Weight> weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::current().font(style, design, weight));
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, color);
    return label;
}

} // namespace tt
