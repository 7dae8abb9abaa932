#pragma once

#include <QLabel>

namespace tt {

// One line saying a list is empty: caption, tertiary colour, 6 px above and below; wraps.
class EmptyRow : public QLabel
{
    Q_OBJECT
public:
    explicit EmptyRow(const QString &text, QWidget *parent = nullptr);
};

} // namespace tt
