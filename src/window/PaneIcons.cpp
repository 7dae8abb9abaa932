#include "window/PaneIcons.h"

#include "agents/AgentLogo.h"
#include "widgets/Symbol.h"
#include "widgets/ThemeBinding.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QPainter>

namespace tt::win {

namespace {

QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

constexpr qreal kRatio = 2.0; // sharp on scaled screens, scaled down elsewhere

} // namespace

QPixmap symbolPixmap(const QString &name, ColorRole color, int pixelSize)
{
    const QColor colour = Theme::current().color(color);
    const QString key = QStringLiteral("s:%1:%2:%3").arg(name).arg(colour.rgba()).arg(pixelSize);
    auto it = cache().find(key);
    if (it == cache().end())
        it = cache().insert(key, Symbol::pixmap(name, colour, pixelSize, kRatio));
    return *it;
}

QIcon symbolIcon(const QString &name, ColorRole color, int pixelSize)
{
    return QIcon(symbolPixmap(name, color, pixelSize));
}

QPixmap logoPixmap(const std::optional<QString> &key, const QString &fallback, int pixelSize)
{
    const QColor text = Theme::current().color(ColorRole::label);
    const QString cacheKey =
        QStringLiteral("l:%1:%2:%3:%4").arg(key.value_or(QString()), fallback).arg(text.rgba()).arg(pixelSize);
    auto it = cache().find(cacheKey);
    if (it != cache().end())
        return *it;

    QPixmap out(QSize(pixelSize, pixelSize) * kRatio);
    out.setDevicePixelRatio(kRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    std::optional<LogoImage> logo = key ? AgentLogo::image(*key, pixelSize) : std::nullopt;
    if (logo && !logo->image.isNull()) {
        const QImage image = logo->isTemplate ? AgentLogo::tinted(*logo, text) : logo->image;
        painter.drawImage(QRectF(0, 0, pixelSize, pixelSize), image);
    } else {
        const qreal inset = pixelSize * 0.1;
        Symbol::paint(painter, QRectF(inset, inset, pixelSize - 2 * inset, pixelSize - 2 * inset), fallback,
                      Theme::current().color(ColorRole::secondaryLabel));
    }
    painter.end();
    return *cache().insert(cacheKey, out);
}

void setSymbolPixmap(QLabel *label, const QString &name, ColorRole color, int pixelSize)
{
    bindToTheme(label, "pixmap",
                [label, name, color, pixelSize] { label->setPixmap(symbolPixmap(name, color, pixelSize)); });
}

void setLogoPixmap(QLabel *label, const std::optional<QString> &key, const QString &fallback, int pixelSize)
{
    bindToTheme(label, "pixmap",
                [label, key, fallback, pixelSize] { label->setPixmap(logoPixmap(key, fallback, pixelSize)); });
}

void setSymbolIcon(QAction *action, const QString &name, ColorRole color, int pixelSize)
{
    bindToTheme(action, "icon",
                [action, name, color, pixelSize] { action->setIcon(symbolIcon(name, color, pixelSize)); });
}

} // namespace tt::win
