#include "window/ElidedLinkButton.h"

#include "widgets/Theme.h"
#include "widgets/ThemeBinding.h"
#include "window/CellText.h"

#include <QEvent>

namespace tt::win {

ElidedLinkButton::ElidedLinkButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    // A push button never shrinks below its text; this one cuts the text instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::current().font(TextStyle::body));
    setThemedStyleSheet(this, [] {
        return QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
            .arg(Theme::current().color(ColorRole::link).name());
    });
}

void ElidedLinkButton::setFullText(const QString &text)
{
    m_fullText = oneLine(text);
    setToolTip(fullTextToolTip(text));
    elide();
    updateGeometry();
}

// As wide as the whole text: the row gives it that much where it has the room.
QSize ElidedLinkButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QPushButton::sizeHint().height()};
}

QSize ElidedLinkButton::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), QPushButton::minimumSizeHint().height()};
}

void ElidedLinkButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedLinkButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLinkButton::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width() - 2));
}

} // namespace tt::win
