#pragma once

#include "popover/RowColumn.h"

#include <QHash>
#include <QList>

namespace tt {

// The rows of one list in a RowColumn, kept by identity: sync() reuses the row of every key that
// stays (so its short-lived state survives), creates rows for new keys, drops rows of keys that
// went and puts the rows in the given order.
template <typename Key, typename Row> class KeyedRows
{
public:
    explicit KeyedRows(RowColumn *column) : m_column(column) {}

    template <typename Item, typename KeyOf, typename Make, typename Update>
    void sync(const QList<Item> &items, KeyOf keyOf, Make make, Update update)
    {
        QHash<Key, Row *> kept;
        kept.reserve(items.size());
        QList<Row *> order;
        order.reserve(items.size());
        for (const Item &item : items) {
            const Key key = keyOf(item);
            if (kept.contains(key))
                continue; // a repeated key shows once
            Row *row = m_rows.take(key);
            if (row)
                update(*row, item);
            else
                row = make(item);
            kept.insert(key, row);
            order.append(row);
        }
        for (Row *gone : std::as_const(m_rows)) {
            gone->hide();
            gone->deleteLater(); // may be the sender of the signal that led here
        }
        const bool changed = !m_rows.isEmpty() || order != m_order;
        m_rows = std::move(kept);
        m_order = order;
        if (changed)
            m_column->setRows(QList<QWidget *>(order.begin(), order.end()));
    }

    // In display order.
    const QList<Row *> &rows() const { return m_order; }
    Row *row(const Key &key) const { return m_rows.value(key); }
    int count() const { return int(m_order.size()); }

private:
    RowColumn *m_column;
    QHash<Key, Row *> m_rows;
    QList<Row *> m_order;
};

} // namespace tt
