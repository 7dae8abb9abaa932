#pragma once

#include "widgets/Theme.h"

#include <QStyledItemDelegate>

#include <functional>

namespace tt::win {

// A cell of the quiet tables: rows are selected whole, so the current cell gets no focus frame
// (after a click on a row's button it read as an edit box).
class QuietCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// A text cell cut at the head, the middle or the tail; the model gives the tooltip.
class ElideDelegate : public QuietCellDelegate
{
    Q_OBJECT
public:
    ElideDelegate(Qt::TextElideMode mode, QObject *parent);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    Qt::TextElideMode m_mode;
};

// An agent id in a tinted capsule with its logo (the shared badge, painted for table cells).
class AgentBadgeDelegate : public QuietCellDelegate
{
    Q_OBJECT
public:
    AgentBadgeDelegate(ColorRole tint, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ColorRole m_tint;
};

// Small buttons painted in a cell; a click calls `clicked` with the row and the button's number.
class RowButtonsDelegate : public QuietCellDelegate
{
    Q_OBJECT
public:
    struct Button {
        QString text;   // empty for an image-only button
        QString symbol; // empty for a text-only button
        ColorRole symbolColor = ColorRole::secondaryLabel;
        QString toolTip;
        bool enabled = true;
        bool bordered = false; // a small bordered push button; else borderless
    };
    using ButtonsOf = std::function<QList<Button>(int row)>;
    using Clicked = std::function<void(int row, int button)>;

    RowButtonsDelegate(ButtonsOf buttons, Clicked clicked, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QList<QRect> buttonRects(const QRect &cell, const QList<Button> &buttons) const;
    ButtonsOf m_buttons;
    Clicked m_clicked;
};

} // namespace tt::win
