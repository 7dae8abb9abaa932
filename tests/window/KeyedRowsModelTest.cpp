#include "window/KeyedRowsModel.h"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>

namespace tt::test {
namespace {

struct Item {
    int key = 0;
    QString text;
    bool operator==(const Item &other) const = default;
};

class Items : public win::KeyedRowsModel<Item, int>
{
public:
    using KeyedRowsModel::KeyedRowsModel;
    void set(const QList<Item> &items) { setRows(items); }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? QVariant(rowAt(index.row()).key) : QVariant(rowAt(index.row()).text);
    }

protected:
    int keyOf(const Item &item) const override { return item.key; }
};

QList<Item> items(const QList<int> &keys, const QString &text = QStringLiteral("v"))
{
    QList<Item> out;
    for (int key : keys)
        out.append({key, text});
    return out;
}

TEST(KeyedRowsModelTest, EveryTransitionEndsAtTheNewListWithoutAReset)
{
    const struct {
        const char *name;
        QList<int> from;
        QList<int> to;
    } cases[] = {
        {"fill", {}, {1, 2, 3}},
        {"empty", {1, 2, 3}, {}},
        {"newest on top, oldest dropped", {3, 2, 1}, {5, 4, 3, 2}},
        {"middle removed", {1, 2, 3, 4}, {1, 4}},
        {"inserted between", {1, 4}, {1, 2, 3, 4}},
        {"moved to the end", {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"moved to the front", {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"reversed", {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"replaced", {1, 2}, {3, 4}},
        {"interleaved", {1, 3, 5}, {2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Items model;
        model.set(items(c.from));
        int resets = 0;
        int rowsInModel = int(c.from.size());
        bool consistent = true;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
            rowsInModel += last - first + 1;
            consistent = consistent && rowsInModel == model.rowCount();
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
            rowsInModel -= last - first + 1;
            consistent = consistent && rowsInModel == model.rowCount();
        });
        model.set(items(c.to));
        EXPECT_EQ(model.rows(), items(c.to));
        EXPECT_EQ(resets, 0);
        EXPECT_TRUE(consistent);
    }
}

TEST(KeyedRowsModelTest, ChangedRowsReportDataChangedAndKeepTheirIndexes)
{
    Items model;
    model.set(items({1, 2, 3}));
    const QPersistentModelIndex second(model.index(1, 1));
    QList<int> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        EXPECT_EQ(from.row(), to.row());
        changed << from.row();
    });
    QList<Item> next = items({0, 1, 2, 3});
    next[2].text = QStringLiteral("new");
    model.set(next);
    EXPECT_EQ(changed, QList<int>{2});
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.row(), 2);
    EXPECT_EQ(second.data().toString(), QStringLiteral("new"));

    // Same values again: nothing to report.
    changed.clear();
    model.set(next);
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
} // namespace tt::test
