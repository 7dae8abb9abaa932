#pragma once

#include "widgets/Theme.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace tt {

struct LogoImage;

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
    // The logo as last painted, tinted and desaturated: kept until one of those inputs changes.
    const QImage &shownImage() const { return m_shown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The logo's image for the current key, tint colour and saturation, made again only when
    // one of them changed since the last paint.
    const QImage &imageFor(const LogoImage &logo, const QColor &tint);

    std::optional<QString> m_key;
    QString m_fallback;
    qreal m_size;
    qreal m_saturation = 1;
    std::optional<ColorRole> m_tint;
    QImage m_shown;
    qint64 m_shownSource = 0;
    QRgb m_shownTint = 0;
    qreal m_shownSaturation = 1;
};

} // namespace tt
