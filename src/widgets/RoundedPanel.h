#pragma once

#include "widgets/Theme.h"

#include <QWidget>

#include <optional>

namespace tt {

// How a RoundedPanel is painted. (Outside the class, so it can be a default argument there.)
struct RoundedPanelStyle {
    qreal radius = 8;
    ColorRole fill = ColorRole::quaternaryLabel;
    qreal fillOpacity = 0.5;
    std::optional<ColorRole> stroke;
    qreal strokeOpacity = 1.0;
};

// A widget painted as a rounded rectangle: a fill of one colour role at an opacity and an
// optional 1 px inner border. Rows, cards, banners and the activity box are built on it.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    using Style = RoundedPanelStyle;

    explicit RoundedPanel(const Style &style = {}, QWidget *parent = nullptr);
    void setStyle(const Style &style);
    const Style &style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

} // namespace tt
