#include "widgets/Divider.h"

#include "widgets/ThemeBinding.h"

#include <QFrame>

namespace tt {

QFrame *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    setFillColor(line, ColorRole::quaternaryLabel);
    return line;
}

} // namespace tt
