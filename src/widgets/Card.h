#pragma once

#include "widgets/RoundedPanel.h"

class QVBoxLayout;

namespace tt {

// A rounded container: a vertical stack of spacing 8, 10 px padding, quaternary fill at 50 %.
class Card : public RoundedPanel
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
    // Add the card's content here.
    QVBoxLayout *contentLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
};

} // namespace tt
