#include "window/PaneEmpty.h"

#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "window/PaneIcons.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tt::win {

PaneEmpty::PaneEmpty(const QString &symbol, const QString &text, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    const Theme &theme = Theme::current();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addStretch(1);
    auto *image = new QLabel(this);
    setSymbolPixmap(image, symbol, ColorRole::tertiaryLabel, 22);
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("emptyText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(theme.font(TextStyle::body));
    setTextColor(m_text, ColorRole::secondaryLabel);
    layout->addWidget(m_text);
    layout->addStretch(1);
    setMinimumHeight(90);
}

QString PaneEmpty::text() const
{
    return m_text->text();
}

PaneEmpty *PaneEmpty::overTable(QAbstractItemView *view, const QString &symbol, const QString &text)
{
    auto *empty = new PaneEmpty(symbol, text, view->viewport());
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty->setGeometry(view->viewport()->rect());
    view->viewport()->installEventFilter(empty);
    empty->hide();
    return empty;
}

bool PaneEmpty::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parent())
        setGeometry(static_cast<QWidget *>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tt::win
