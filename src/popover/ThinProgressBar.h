#pragma once

#include "widgets/Theme.h"

#include <QWidget>

namespace tt {

// A 4 px bar without text: a track in the quaternary colour and a filled part in the tint.
class ThinProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThinProgressBar(ColorRole tint, QWidget *parent = nullptr);
    // Clamped to 0...1.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {100, 4}; }
    QSize minimumSizeHint() const override { return {10, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorRole m_tint;
    double m_fraction = 0;
};

} // namespace tt
