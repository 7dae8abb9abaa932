#pragma once

#include <QStyledItemDelegate>

namespace tt::win {

// Paints a sidebar row: symbol, title and the count badge on the right (none for 0); the
// section row as a small title.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tt::win
