#pragma once

#include <QAbstractButton>

namespace tt {

// A switch-style toggle (checkable), mini or small, with an optional text on its left.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Size { mini, small };
    explicit Switch(const QString &text = {}, Size size = Size::small, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Size m_size;
};

} // namespace tt
