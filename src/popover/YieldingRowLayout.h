#pragma once

#include <QHBoxLayout>
#include <QPointer>

namespace tt {

// A row whose one yielding widget gives way first when the row is too narrow: everything else
// keeps the width it asks for, and the yielding widget takes what is left (never less than its
// own minimum). A plain row would take the overdraft from every shrinkable item alike, so a long
// agent id would cut the file name beside it down to "…".
//
// With a partner, the two split what the rest of the row leaves them: the yielding widget keeps
// up to half of it (or whatever the partner does not need), the partner takes the remainder. So a
// long agent id still gives way to a short file name, but a short id stays whole beside a long
// name instead of shrinking to "…", and two long texts are both cut, neither to nothing.
class YieldingRowLayout : public QHBoxLayout
{
public:
    explicit YieldingRowLayout(QWidget *parent = nullptr) : QHBoxLayout(parent) {}
    // Widgets of this row (directly, not inside a nested layout).
    void setYielding(QWidget *widget, QWidget *partner = nullptr)
    {
        m_yielding = widget;
        m_partner = partner;
    }

    void setGeometry(const QRect &rect) override;

private:
    QPointer<QWidget> m_yielding;
    QPointer<QWidget> m_partner;

    int countedWidth(QWidget *widget) const;
};

} // namespace tt
