#pragma once

#include <QList>

#include <functional>

class QMenu;
class QTableView;

namespace tt::win {

// One column's width: fixed, or a minimum with an ideal start width, or none (the column takes
// the space that is left).
struct ColumnWidth {
    int minimum = 0;
    int ideal = 0;
    bool fixed = false;

    static ColumnWidth fixedAt(int width) { return {width, width, true}; }
    static ColumnWidth range(int minimumWidth, int idealWidth) { return {minimumWidth, idealWidth, false}; }
    static ColumnWidth remaining() { return {}; }
};

// The panes' table look: no alternating rows, no grid, no row numbers, no sorting, whole-row
// selection (single, or none), one line per row.
void applyQuietTable(QTableView *view, bool selectable);
// Applies the widths; a column's minimum holds when the user drags its edge.
void applyColumnWidths(QTableView *view, const QList<ColumnWidth> &widths);
// A right click on a row pops up the menu `menuForRow` gives for it (none when it gives null).
void showRowContextMenus(QTableView *view, std::function<QMenu *(int row)> menuForRow);

} // namespace tt::win
