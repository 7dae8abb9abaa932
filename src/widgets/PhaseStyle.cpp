#include "widgets/PhaseStyle.h"

#include "widgets/Symbol.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tt {

namespace {

// The panel's colour is unknown: the idle shield is a mid grey with a light halo, readable on
// dark and light panels alike.
const QColor kIdleGrey(0x6E, 0x6E, 0x73);
const QColor kHalo(255, 255, 255, 150);

QString badgeText(int agents)
{
    return agents > 99 ? QStringLiteral("99+") : QString::number(agents);
}

void paintShield(QPainter &painter, const QRectF &square, TrelvoPhase phase)
{
    const QString symbol = phaseSymbol(phase);
    if (phase == TrelvoPhase::idle) {
        // The halo: the shield drawn in white a pixel out in every direction, under the grey one.
        const qreal step = std::max(1.0, square.width() / 24);
        for (const QPointF offset : {QPointF(-step, 0), QPointF(step, 0), QPointF(0, -step), QPointF(0, step)})
            Symbol::paint(painter, square.translated(offset), symbol, kHalo);
        Symbol::paint(painter, square, symbol, kIdleGrey);
        return;
    }
    Symbol::paint(painter, square, symbol, Theme::current().color(phaseColor(phase)));
}

// The count in a capsule at the lower right corner, dark with a white rim so it reads on any panel.
void paintBadge(QPainter &painter, int size, int agents)
{
    const QString text = badgeText(agents);
    const qreal height = std::max(9.0, std::round(size * 0.56));
    QFont font = Theme::current().font(height * 0.78, FontDesign::standard, QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal width = std::max(height, metrics.horizontalAdvance(text) + height * 0.45);
    const QRectF badge(size - width, size - height, width, height);
    painter.setPen(QPen(QColor(255, 255, 255, 230), std::max(1.0, size / 24.0)));
    painter.setBrush(QColor(0x1C, 0x1C, 0x1E));
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), height / 2, height / 2);

    QPainterPath digits;
    digits.addText(0, 0, font, text);
    const QRectF ink = digits.boundingRect();
    digits.translate(badge.center() - ink.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(digits);
}

QPixmap trayPixmap(TrelvoPhase phase, int agents, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a badge the shield moves up and left a little, so both stay readable at 16 px.
    const qreal inset = agents >= 1 ? size * 0.06 : 0;
    paintShield(painter, QRectF(0, 0, size - inset, size - inset), phase);
    if (agents >= 1)
        paintBadge(painter, size, agents);
    painter.end();
    return pixmap;
}

} // namespace

QString phaseSymbol(TrelvoPhase phase)
{
    return phase == TrelvoPhase::tripped ? QStringLiteral("exclamationmark.shield.fill")
                                         : QStringLiteral("shield.lefthalf.filled");
}

ColorRole phaseColor(TrelvoPhase phase)
{
    switch (phase) {
    case TrelvoPhase::idle:
    case TrelvoPhase::armed: return ColorRole::green;
    case TrelvoPhase::queuing: return ColorRole::orange;
    case TrelvoPhase::tripped: return ColorRole::red;
    }
    return ColorRole::green;
}

QIcon trayIcon(TrelvoPhase phase, int agents)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48})
        icon.addPixmap(trayPixmap(phase, agents, size));
    return icon;
}

QImage phaseIconImage(TrelvoPhase phase, int pixelSize, qreal devicePixelRatio)
{
    const int device = std::max(1, int(std::lround(pixelSize * devicePixelRatio)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The idle icon is a template image: black, left for the menu bar to colour.
    const QColor colour = phase == TrelvoPhase::idle ? QColor(Qt::black) : Theme::current().color(phaseColor(phase));
    Symbol::paint(painter, QRectF(0, 0, pixelSize, pixelSize), phaseSymbol(phase), colour);
    painter.end();
    return image;
}

} // namespace tt
