#include "widgets/Divider.h"

#include "widgets/Theme.h"

#include <QFrame>

namespace tt {

QFrame *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::current().color(ColorRole::quaternaryLabel));
    line->setPalette(palette);
    return line;
}

} // namespace tt
