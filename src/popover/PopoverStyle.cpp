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

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0 || slash == trimmed.size() - 1)
        return trimmed;
    return trimmed.mid(slash + 1);
}

QString parentPath(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

} // namespace tt
