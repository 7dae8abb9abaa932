#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

namespace tt {

// The rows of one list in a box layout, kept by identity: sync() reuses the row of every key that
// stays (so its short-lived state survives), creates rows for new keys, drops rows of keys that
// went and puts the rows in the given order. The rows start at `offset` in the layout, so two
// lists can share one layout.
template <typename Key, typename Row> class KeyedRows
{
public:
    explicit KeyedRows(QBoxLayout *layout) : m_layout(layout) {}

    template <typename Item, typename KeyOf, typename Make, typename Update>
    void sync(const QList<Item> &items, int offset, KeyOf keyOf, Make make, Update update)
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
            m_layout->removeWidget(gone);
            gone->hide();
            gone->deleteLater(); // may be the sender of the signal that led here
        }
        m_rows = std::move(kept);
        m_order = order;
        for (int i = 0; i < order.size(); ++i) {
            QLayoutItem *at = m_layout->itemAt(offset + i);
            if (at && at->widget() == order[i])
                continue;
            m_layout->removeWidget(order[i]);
            m_layout->insertWidget(offset + i, order[i]);
            order[i]->show();
        }
    }

    // In display order.
    const QList<Row *> &rows() const { return m_order; }
    Row *row(const Key &key) const { return m_rows.value(key); }
    int count() const { return int(m_order.size()); }

private:
    QBoxLayout *m_layout;
    QHash<Key, Row *> m_rows;
    QList<Row *> m_order;
};

} // namespace tt
