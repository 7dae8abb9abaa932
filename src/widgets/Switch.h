#pragma once

#include "widgets/KeyboardFocus.h"
#include "widgets/Theme.h"

#include <QAbstractButton>

namespace tt {

// A switch-style toggle (checkable), mini or small, with an optional text on its left.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Size { mini, small };
    explicit Switch(const QString &text = {}, Size size = Size::small, QWidget *parent = nullptr);
    // The text's style (callout for mini, body for small unless set), kept through theme changes.
    void setTextStyle(TextStyle style);
    QSize sizeHint() const override;
    // The focus outline: drawn for keyboard focus only.
    bool showsFocusRing() const { return m_focus.shows(*this); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Size m_size;
    TextStyle m_textStyle;
    KeyboardFocus m_focus;
};

} // namespace tt
