#include "popover/RowColumn.h"

#include <QEvent>

#include <algorithm>

namespace tt {

RowColumn::RowColumn(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Rows paint themselves; a taller column needs no repaint of the rows that stayed.
    setAttribute(Qt::WA_StaticContents);
}

void RowColumn::setRows(const QList<QWidget *> &rows)
{
    m_rows = rows;
    for (QWidget *row : std::as_const(m_rows)) {
        if (row->parentWidget() != this)
            row->setParent(this);
        if (row->isHidden())
            row->show();
    }
    updateGeometry();
    place();
}

int RowColumn::rowHeight(const QWidget *row, int width) const
{
    const int wanted = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::clamp(wanted, row->minimumHeight(), row->maximumHeight());
}

int RowColumn::heightForWidth(int width) const
{
    int height = 0;
    int shown = 0;
    for (const QWidget *row : m_rows) {
        if (row->isHidden())
            continue;
        height += rowHeight(row, width);
        ++shown;
    }
    return height + std::max(0, shown - 1) * m_spacing;
}

QSize RowColumn::sizeHint() const
{
    int width = 0;
    for (const QWidget *row : m_rows) {
        if (!row->isHidden())
            width = std::max(width, row->sizeHint().width());
    }
    return {width, heightForWidth(width)};
}

QSize RowColumn::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget *row : m_rows) {
        if (!row->isHidden())
            width = std::max(width, row->minimumSizeHint().width());
    }
    return {width, 0};
}

bool RowColumn::event(QEvent *event)
{
    // A row's size changed: tell the parent's layout, and place the rows again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}

void RowColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void RowColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rows may have changed size while the column was hidden, when nobody was told.
    updateGeometry();
    place();
}

void RowColumn::place()
{
    const int width = this->width();
    int y = 0;
    for (QWidget *row : std::as_const(m_rows)) {
        if (row->isHidden())
            continue;
        const int height = rowHeight(row, width);
        row->setGeometry(0, y, width, height);
        y += height + m_spacing;
    }
}

} // namespace tt
