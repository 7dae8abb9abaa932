#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

namespace tt::win {

// A table model whose rows follow a list of values by key: rows that went are removed, new
// ones inserted where they stand, changed ones reported by dataChanged. Never a reset, so the
// view's selection, scroll position and hover survive every refresh. Keys must be unique.
template <typename Row, typename Key> class KeyedRowsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    // The row showing `key`, or -1.
    int rowOf(const Key &key) const
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (keyOf(m_rows[i]) == key)
                return i;
        }
        return -1;
    }

protected:
    virtual Key keyOf(const Row &row) const = 0;

    void setRows(const QList<Row> &next)
    {
        QSet<Key> nextKeys;
        nextKeys.reserve(next.size());
        for (const Row &row : next)
            nextKeys.insert(keyOf(row));

        // Rows that went, in runs from the bottom so each run is one removal.
        for (qsizetype i = m_rows.size() - 1; i >= 0;) {
            if (nextKeys.contains(keyOf(m_rows[i]))) {
                --i;
                continue;
            }
            const qsizetype last = i;
            while (i >= 0 && !nextKeys.contains(keyOf(m_rows[i])))
                --i;
            beginRemoveRows({}, int(i + 1), int(last));
            m_rows.remove(i + 1, last - i);
            endRemoveRows();
        }

        QSet<Key> present;
        present.reserve(m_rows.size());
        for (const Row &row : std::as_const(m_rows))
            present.insert(keyOf(row));

        for (qsizetype i = 0; i < next.size();) {
            const Key key = keyOf(next[i]);
            if (i < m_rows.size() && keyOf(m_rows[i]) == key) {
                if (!(m_rows[i] == next[i])) {
                    m_rows[i] = next[i];
                    emit dataChanged(index(int(i), 0), index(int(i), columnCount() - 1));
                }
                ++i;
                continue;
            }
            if (present.contains(key)) {
                // Moved: take it out where it was, put it in here.
                for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
                    if (keyOf(m_rows[j]) == key) {
                        beginRemoveRows({}, int(j), int(j));
                        m_rows.remove(j);
                        endRemoveRows();
                        break;
                    }
                }
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(i, next[i]);
                endInsertRows();
                ++i;
                continue;
            }
            // A run of new rows goes in at once.
            qsizetype end = i + 1;
            while (end < next.size() && !present.contains(keyOf(next[end])))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            if (i == m_rows.size()) {
                m_rows.append(next.mid(i, end - i));
            } else {
                QList<Row> merged;
                merged.reserve(m_rows.size() + (end - i));
                merged.append(m_rows.mid(0, i));
                merged.append(next.mid(i, end - i));
                merged.append(m_rows.mid(i));
                m_rows = std::move(merged);
            }
            endInsertRows();
            i = end;
        }
        if (m_rows.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(m_rows.size() - 1));
            m_rows.remove(next.size(), m_rows.size() - next.size());
            endRemoveRows();
        }
    }

    // The cells of `column` changed for every row (a clock-driven column).
    void columnChanged(int column)
    {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
    }

    QList<Row> m_rows;
};

} // namespace tt::win
