#pragma once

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
    bool showsLogo() const; // false when the fallback symbol is drawn
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_key;
    QString m_fallback;
    qreal m_size;
    qreal m_saturation = 1;
};

} // namespace tt
