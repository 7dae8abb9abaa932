#include "window/TableStyle.h"

#include "widgets/Theme.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace tt::win {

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
    header->setFont(Theme::current().font(TextStyle::callout, FontDesign::standard, QFont::DemiBold));
    header->setMinimumSectionSize(24);
}

void applyColumnWidths(QTableView *view, const QList<ColumnWidth> &widths)
{
    QHeaderView *header = view->horizontalHeader();
    header->setStretchLastSection(false);
    bool anyRemaining = false;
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
            anyRemaining = true;
        }
    }
    // Without a free column the space that is left stays empty on the right.
    Q_UNUSED(anyRemaining);
    QPointer<QHeaderView> guarded(header);
    QObject::connect(header, &QHeaderView::sectionResized, header, [guarded, widths](int column, int, int size) {
        if (!guarded || column >= widths.size())
            return;
        if (!widths[column].fixed && size < widths[column].minimum)
            guarded->resizeSection(column, widths[column].minimum);
    });
}

} // namespace tt::win
