#pragma once

#include <QHBoxLayout>
#include <QPointer>

namespace tt {

// A row whose one yielding widget gives way first when the row is too narrow: everything else
// keeps the width it asks for, and the yielding widget takes what is left (never less than its
// own minimum). A plain row would take the overdraft from every shrinkable item alike, so a long
// agent id would cut the file name beside it down to "…".
class YieldingRowLayout : public QHBoxLayout
{
public:
    explicit YieldingRowLayout(QWidget *parent = nullptr) : QHBoxLayout(parent) {}
    // A widget of this row (directly, not inside a nested layout).
    void setYielding(QWidget *widget) { m_yielding = widget; }

    void setGeometry(const QRect &rect) override;

private:
    QPointer<QWidget> m_yielding;
};

} // namespace tt
