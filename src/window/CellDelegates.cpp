#include "window/CellDelegates.h"

#include "agents/AgentLogo.h"
#include "window/PaneIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace tt::win {

void QuietCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
}

ElideDelegate::ElideDelegate(Qt::TextElideMode mode, QObject *parent) : QuietCellDelegate(parent), m_mode(mode)
{
}

void ElideDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QuietCellDelegate::initStyleOption(option, index);
    option->textElideMode = m_mode;
    option->features &= ~QStyleOptionViewItem::WrapText;
}

AgentBadgeDelegate::AgentBadgeDelegate(ColorRole tint, QObject *parent) : QuietCellDelegate(parent), m_tint(tint)
{
}

namespace {

QFont badgeFont()
{
    return Theme::current().font(TextStyle::caption2, FontDesign::monospaced, QFont::Medium);
}

constexpr int kBadgeLogo = 12;
constexpr int kBadgePadH = 7;
constexpr int kBadgeSpacing = 4;
constexpr int kBadgeHeight = 18;

} // namespace

void AgentBadgeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget); // selection and hover

    const QString agent = index.data(Qt::DisplayRole).toString();
    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    const QRect cell = option.rect.adjusted(4, 0, -4, 0);
    const int natural = kBadgePadH * 2 + kBadgeLogo + kBadgeSpacing + metrics.horizontalAdvance(agent);
    const int width = std::min(natural, cell.width());
    if (width <= 2 * kBadgePadH)
        return;
    const QRectF capsule(cell.left(), cell.center().y() - kBadgeHeight / 2.0 + 0.5, width, kBadgeHeight);

    // On a selected row the tint would not read on the selection: the badge takes its text colour.
    const bool selected = option.state & QStyle::State_Selected;
    QColor foreground = Theme::current().color(m_tint);
    QColor fill = Theme::current().color(m_tint, 0.12);
    if (selected) {
        foreground = option.palette.color(QPalette::HighlightedText);
        fill = foreground;
        fill.setAlphaF(0.2f);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(capsule, kBadgeHeight / 2.0, kBadgeHeight / 2.0);

    const QRectF logoRect(capsule.left() + kBadgePadH, capsule.center().y() - kBadgeLogo / 2.0, kBadgeLogo, kBadgeLogo);
    painter->drawPixmap(logoRect.toRect(),
                        logoPixmap(logoKeyForAgentID(agent), QStringLiteral("person.crop.circle"), kBadgeLogo));
    const QRectF textRect(logoRect.right() + kBadgeSpacing, capsule.top(),
                          capsule.right() - kBadgePadH - logoRect.right() - kBadgeSpacing, capsule.height());
    painter->setFont(font);
    painter->setPen(foreground);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(agent, Qt::ElideRight, int(textRect.width())));
    painter->restore();
}

QSize AgentBadgeDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics metrics(badgeFont());
    return {kBadgePadH * 2 + kBadgeLogo + kBadgeSpacing + metrics.horizontalAdvance(index.data().toString()) + 8,
            kBadgeHeight + 6};
}

RowButtonsDelegate::RowButtonsDelegate(ButtonsOf buttons, Clicked clicked, QObject *parent)
    : QuietCellDelegate(parent), m_buttons(std::move(buttons)), m_clicked(std::move(clicked))
{
}

QList<QRect> RowButtonsDelegate::buttonRects(const QRect &cell, const QList<Button> &buttons) const
{
    constexpr int spacing = 4;
    const QFontMetrics metrics(Theme::current().font(TextStyle::callout));
    QList<int> widths;
    int total = 0;
    for (const Button &button : buttons) {
        const int w = button.text.isEmpty() ? 20 : metrics.horizontalAdvance(button.text) + 16;
        widths << w;
        total += w;
    }
    total += spacing * std::max<int>(0, int(buttons.size()) - 1);
    int x = cell.left() + std::max(0, (cell.width() - total) / 2);
    QList<QRect> rects;
    for (int i = 0; i < buttons.size(); ++i) {
        constexpr int height = 20;
        rects << QRect(x, cell.center().y() - height / 2 + 1, widths[i], height);
        x += widths[i] + spacing;
    }
    return rects;
}

void RowButtonsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const QList<Button> buttons = m_buttons(index.row());
    const QList<QRect> rects = buttonRects(option.rect, buttons);
    for (int i = 0; i < buttons.size(); ++i) {
        const Button &button = buttons[i];
        if (button.bordered) {
            QStyleOptionButton push;
            push.rect = rects[i];
            push.text = button.text;
            push.state = QStyle::State_Raised;
            if (button.enabled)
                push.state |= QStyle::State_Enabled;
            push.palette = option.palette;
            // The style draws the label in the palette's current group: a disabled button's
            // ("Restored") must read as disabled, not only lack the enabled state.
            if (!button.enabled)
                push.palette.setCurrentColorGroup(QPalette::Disabled);
            push.fontMetrics = QFontMetrics(Theme::current().font(TextStyle::callout));
            painter->save();
            painter->setFont(Theme::current().font(TextStyle::callout));
            style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
            painter->restore();
        } else if (!button.symbol.isEmpty()) {
            const QPixmap pixmap = symbolPixmap(button.symbol, button.symbolColor, 14);
            painter->save();
            if (!button.enabled)
                painter->setOpacity(0.4);
            const QRect target(rects[i].center().x() - 7 + 1, rects[i].center().y() - 7 + 1, 14, 14);
            painter->drawPixmap(target, pixmap);
            painter->restore();
        }
    }
}

bool RowButtonsDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QList<Button> buttons = m_buttons(index.row());
    const QList<QRect> rects = buttonRects(option.rect, buttons);
    for (int i = 0; i < buttons.size(); ++i) {
        if (rects[i].contains(mouse->position().toPoint()) && buttons[i].enabled) {
            m_clicked(index.row(), i);
            return true;
        }
    }
    return false;
}

bool RowButtonsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QList<Button> buttons = m_buttons(index.row());
    const QList<QRect> rects = buttonRects(option.rect, buttons);
    for (int i = 0; i < buttons.size(); ++i) {
        if (rects[i].contains(event->pos()) && !buttons[i].toolTip.isEmpty()) {
            QToolTip::showText(event->globalPos(), buttons[i].toolTip, view);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

} // namespace tt::win
