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

void setTextColor(QWidget *widget, ColorRole role, qreal opacity)
{
    QPalette palette = widget->palette();
    const QColor color = Theme::current().color(role, opacity);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace tt
