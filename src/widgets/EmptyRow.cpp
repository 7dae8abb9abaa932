#include "widgets/EmptyRow.h"

#include "widgets/Theme.h"

namespace tt {

EmptyRow::EmptyRow(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(0, 6, 0, 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const auto restyle = [this] {
        const Theme &theme = Theme::current();
        setFont(theme.font(TextStyle::caption));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, theme.color(ColorRole::tertiaryLabel));
        setPalette(p);
    };
    restyle();
    connect(&Theme::current(), &Theme::changed, this, restyle);
}

} // namespace tt
