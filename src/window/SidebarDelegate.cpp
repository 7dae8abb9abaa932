#include "window/SidebarDelegate.h"

#include "core/Localization.h"
#include "widgets/Theme.h"
#include "window/PaneIcons.h"
#include "window/SidebarModel.h"

#include <QPainter>

namespace tt::win {

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme &theme = Theme::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect.adjusted(8, 1, -8, -1);
    if (index.data(SidebarModel::sectionRole).toBool()) {
        painter->setFont(theme.font(TextStyle::subheadline, FontDesign::standard, QFont::DemiBold));
        painter->setPen(theme.color(ColorRole::tertiaryLabel));
        painter->drawText(rect.adjusted(6, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.color(ColorRole::accent, 0.22));
        painter->drawRoundedRect(rect, 6, 6);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.color(ColorRole::quaternaryLabel, 0.6));
        painter->drawRoundedRect(rect, 6, 6);
    }
    const int symbolSize = 16;
    const QRect symbolRect(rect.left() + 8, rect.center().y() - symbolSize / 2 + 1, symbolSize, symbolSize);
    painter->drawPixmap(symbolRect,
                        symbolPixmap(index.data(SidebarModel::symbolRole).toString(), ColorRole::accent, symbolSize));

    int right = rect.right() - 8;
    const int badge = index.data(SidebarModel::badgeRole).toInt();
    if (badge > 0) {
        const QFont badgeFont = theme.font(TextStyle::subheadline, FontDesign::standard, QFont::DemiBold);
        const QString text = L("%lld", qlonglong(badge));
        const QFontMetrics metrics(badgeFont);
        const int width = std::max(20, metrics.horizontalAdvance(text) + 12);
        const QRectF capsule(right - width + 1, rect.center().y() - 8 + 1, width, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.color(ColorRole::quaternaryLabel));
        painter->drawRoundedRect(capsule, 8, 8);
        painter->setFont(badgeFont);
        painter->setPen(theme.color(ColorRole::secondaryLabel));
        painter->drawText(capsule, Qt::AlignCenter, text);
        right = int(capsule.left()) - 6;
    }
    painter->setFont(theme.font(TextStyle::body));
    painter->setPen(theme.color(ColorRole::label));
    const QRect textRect(symbolRect.right() + 8, rect.top(), right - symbolRect.right() - 8, rect.height());
    const QString title =
        painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->restore();
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {180, index.data(SidebarModel::sectionRole).toBool() ? 30 : 28};
}

} // namespace tt::win
