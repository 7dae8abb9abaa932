#include "widgets/EmptyRow.h"

#include "widgets/TextColor.h"
#include "widgets/ThemeBinding.h"

namespace tt {

EmptyRow::EmptyRow(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(0, 6, 0, 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bindToTheme(this, "font", [this] { setFont(Theme::current().font(TextStyle::caption)); });
    setTextColor(this, ColorRole::tertiaryLabel);
}

} // namespace tt
