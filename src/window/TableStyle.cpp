#include "window/TableStyle.h"

#include "widgets/ThemeBinding.h"
#include "window/CellDelegates.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTableView>

namespace tt::win {

namespace {

// On a narrow table the columns with a minimum give up width down to that minimum, so the
// fixed columns on the right (the row buttons) stay in view; on a wide one they get their ideal.
class ColumnFitter : public QObject
{
public:
    ColumnFitter(QTableView *view, QList<ColumnWidth> widths) : QObject(view), m_view(view), m_widths(std::move(widths))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_view->viewport())
            fit(m_view->viewport()->width());
        return QObject::eventFilter(watched, event);
    }

private:
    void fit(int available)
    {
        constexpr int remainingShare = 80; // what a free column keeps at least
        int ideal = 0;
        int give = 0;
        bool freeColumn = false;
        for (const ColumnWidth &width : std::as_const(m_widths)) {
            if (width.fixed)
                available -= width.ideal;
            else if (width.ideal > 0) {
                ideal += width.ideal;
                give += width.ideal - width.minimum;
            } else {
                available -= remainingShare;
                freeColumn = true;
            }
        }
        const int excess = std::clamp(ideal - available, 0, give);
        // Without a free column to take it, the room beyond the ideal widths goes to the
        // columns that have no maximum, in proportion to their ideal widths.
        const int surplus = freeColumn ? 0 : std::max(0, available - ideal);
        QHeaderView *header = m_view->horizontalHeader();
        for (int column = 0; column < m_widths.size(); ++column) {
            const ColumnWidth &width = m_widths[column];
            if (width.fixed || width.ideal <= 0)
                continue;
            const int share = give > 0 ? excess * (width.ideal - width.minimum) / give : 0;
            const int gain = ideal > 0 ? int(qint64(surplus) * width.ideal / ideal) : 0;
            header->resizeSection(column, width.ideal - share + gain);
        }
    }

    QTableView *m_view;
    QList<ColumnWidth> m_widths;
};

} // namespace

void applyQuietTable(QTableView *view, bool selectable)
{
    view->setAlternatingRowColors(false);
    view->setShowGrid(false);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(selectable ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setItemDelegate(new QuietCellDelegate(view));
    view->setFont(Theme::current().font(TextStyle::body));
    view->verticalHeader()->hide();
    // Every row is one line high; a fixed size spares the view measuring thousands of rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(26);
    QHeaderView *header = view->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(Theme::current().font(TextStyle::callout));
    header->setMinimumSectionSize(24);
    // A quiet header: titles with room on the left, one hairline under them, no bevels.
    setThemedStyleSheet(header, [] {
        const Theme &theme = Theme::current();
        return QStringLiteral("QHeaderView::section { padding: 4px 5px; border: none; border-bottom: 1px solid %1;"
                              " border-right: 1px solid %1; background: transparent; color: %2; }")
            .arg(theme.color(ColorRole::quaternaryLabel).name(QColor::HexArgb),
                 theme.color(ColorRole::secondaryLabel).name(QColor::HexArgb));
    });
}

void applyColumnWidths(QTableView *view, const QList<ColumnWidth> &widths)
{
    QHeaderView *header = view->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column) {
        const ColumnWidth &width = widths[column];
        if (width.fixed) {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, width.ideal);
        } else if (width.ideal > 0) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, width.ideal);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        }
    }
    // The ranged columns follow the view's width: down to their minimums, and up beyond their
    // ideal widths when no free column takes the room.
    QPointer<QHeaderView> guarded(header);
    QObject::connect(header, &QHeaderView::sectionResized, header, [guarded, widths](int column, int, int size) {
        if (!guarded || column >= widths.size())
            return;
        if (!widths[column].fixed && size < widths[column].minimum)
            guarded->resizeSection(column, widths[column].minimum);
    });
    view->viewport()->installEventFilter(new ColumnFitter(view, widths));
}

void showRowContextMenus(QTableView *view, std::function<QMenu *(int row)> menuForRow)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view, menuForRow = std::move(menuForRow)](const QPoint &pos) {
                         const QModelIndex index = view->indexAt(pos);
                         if (!index.isValid())
                             return;
                         if (QMenu *menu = menuForRow(index.row()))
                             menu->popup(view->viewport()->mapToGlobal(pos));
                     });
}

} // namespace tt::win
