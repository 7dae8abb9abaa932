#pragma once

#include "widgets/RoundedPanel.h"

class QLabel;

namespace tt {
class ElidedLabel;
}

namespace tt {

// One counter of the Monitor tab: the number in the tint over a one-line label.
class StatTile : public RoundedPanel
{
    Q_OBJECT
public:
    StatTile(const QString &label, ColorRole tint, QWidget *parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    QString valueText() const;
    QString labelText() const;

private:
    int m_value = -1;
    QLabel *m_number;
    ElidedLabel *m_label;
};

} // namespace tt
