#include "widgets/Card.h"

#include <QVBoxLayout>

namespace tt {

Card::Card(QWidget *parent) : RoundedPanel(Style{}, parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(8);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace tt
