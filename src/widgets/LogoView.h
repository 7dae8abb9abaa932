#pragma once

#include "widgets/Theme.h"

#include <QWidget>

#include <optional>

namespace tt {

// An agent logo of `size` x `size` px, or the fallback symbol at 80 % of the size in the
// secondary colour when there is no logo for the key. `saturation` 0 draws it grey (alpha kept).
class LogoView : public QWidget
{
    Q_OBJECT
public:
    LogoView(const std::optional<QString> &key, const QString &fallback, qreal size, QWidget *parent = nullptr);
    void setKey(const std::optional<QString> &key);
    void setSaturation(qreal saturation);
    // The foreground of the surrounding view: single-colour logos are drawn in it and the fallback
    // symbol in its secondary emphasis (half opacity). Unset, the label colours are used.
    void setTint(std::optional<ColorRole> tint);
    std::optional<QString> key() const { return m_key; }
    qreal saturation() const { return m_saturation; }
    bool showsLogo() const; // false when the fallback symbol is drawn
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_key;
    QString m_fallback;
    qreal m_size;
    qreal m_saturation = 1;
    std::optional<ColorRole> m_tint;
};

} // namespace tt
