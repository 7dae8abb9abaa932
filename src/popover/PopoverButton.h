#pragma once

#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QBasicTimer>

#include <optional>

namespace tt {

// The popover's buttons, painted so they look the same on every desktop: a borderless text (and
// symbol) in the tint, a bordered one (plain fill, thin border, label colour), a prominent filled
// one with white text, or a symbol alone in an 18 x 18 frame. A busy button shows a small progress ring in place of its
// label.
class PopoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { borderless, bordered, prominent, symbolOnly };
    enum class Size { small, regular, large };

    explicit PopoverButton(Kind kind, const QString &text = {}, QWidget *parent = nullptr);

    void setSymbol(const std::optional<QString> &symbol);
    std::optional<QString> symbol() const { return m_symbol; }
    void setTint(ColorRole tint);
    ColorRole tint() const { return m_tint; }
    void setTextStyle(TextStyle style);
    void setControlSize(Size size);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // A symbol-only button's edge length (18 by default).
    void setSymbolFrame(int edge);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QMargins padding() const;
    // The ring turns only while busy and visible.
    void updateSpin();
    Kind m_kind;
    std::optional<QString> m_symbol;
    ColorRole m_tint = ColorRole::accent;
    Size m_size = Size::regular;
    bool m_busy = false;
    int m_symbolFrame = 18;
    QBasicTimer m_spin;
    int m_angle = 0;
};

} // namespace tt
