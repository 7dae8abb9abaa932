#include "widgets/TextColor.h"

#include "widgets/ThemeBinding.h"

#include <QWidget>

namespace tt {

void setTextColor(QWidget *widget, ColorRole role, qreal opacity)
{
    bindToTheme(widget, "textColor", [widget, role, opacity] {
        QPalette palette = widget->palette();
        const QColor color = Theme::current().color(role, opacity);
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        widget->setPalette(palette);
    });
}

} // namespace tt
