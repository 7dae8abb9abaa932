#pragma once

#include "widgets/Theme.h"

#include <QWidget>

#include <optional>

namespace tt {

// A capsule label: optional symbol and a text, caption2 semibold, in `tint` on `tint` at 13 %.
// The text is shown as given: callers pass it localised.
class Pill : public QWidget
{
    Q_OBJECT
public:
    Pill(const QString &text, const std::optional<QString> &symbol, ColorRole tint, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setSymbol(const std::optional<QString> &symbol);
    void setTint(ColorRole tint);
    QString text() const { return m_text; }
    std::optional<QString> symbol() const { return m_symbol; }
    ColorRole tint() const { return m_tint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QString> m_symbol;
    ColorRole m_tint;
};

} // namespace tt
