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
// What shows through the shield's light parts and its mark, on any panel.
const QColor kFill(Qt::white);

QString badgeText(int agents)
{
    if (agents < 1)
        return {};
    return agents > 99 ? QStringLiteral("99+") : QString::number(agents);
}

qreal badgeHeight(int size)
{
    return std::max(9.0, std::round(size * 0.56));
}

QFont badgeFont(qreal height)
{
    return Theme::current().font(height * 0.78, FontDesign::standard, QFont::Bold);
}

// The count's font: the badge's own, smaller when a long count would not fit the icon's width.
QFont badgeFont(int size, const QString &text)
{
    const qreal height = badgeHeight(size);
    QFont font = badgeFont(height);
    const qreal room = size - height * 0.45;
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance > room)
        font.setPixelSize(std::max(1, int(font.pixelSize() * room / advance)));
    return font;
}

QRectF badgeRect(int size, const QString &text)
{
    const qreal height = badgeHeight(size);
    const qreal advance = QFontMetricsF(badgeFont(size, text)).horizontalAdvance(text);
    const qreal width = std::min<qreal>(size, std::max(height, advance + height * 0.45));
    return QRectF(size - width, size - height, width, height);
}

// The symbol's outer contour, its holes closed: the shape the fill behind it covers.
QPainterPath silhouette(const QPainterPath &symbol)
{
    QPainterPath outer;
    qreal largest = 0;
    for (const QPolygonF &polygon : symbol.toSubpathPolygons()) {
        const QRectF box = polygon.boundingRect();
        if (box.width() * box.height() > largest) {
            largest = box.width() * box.height();
            outer = QPainterPath();
            outer.addPolygon(polygon);
            outer.closeSubpath();
        }
    }
    return outer;
}

// The tripped shield's "!": the holes of the symbol inside its contour.
QRectF markOf(TrelvoPhase phase, const QRectF &square)
{
    if (phase != TrelvoPhase::tripped)
        return {};
    const QPainterPath symbol = Symbol::outline(square, phaseSymbol(phase));
    return silhouette(symbol).subtracted(symbol).boundingRect();
}

void paintShield(QPainter &painter, const QRectF &square, TrelvoPhase phase)
{
    const QString symbol = phaseSymbol(phase);
    if (phase == TrelvoPhase::idle) {
        // The halo: the shield drawn in white a pixel out in every direction, under the grey one.
        const qreal step = std::max(1.0, square.width() / 24);
        for (const QPointF offset : {QPointF(-step, 0), QPointF(step, 0), QPointF(0, -step), QPointF(0, step)})
            Symbol::paint(painter, square.translated(offset), symbol, kHalo);
    }
    // The fill stays half a pixel inside the contour, so no light fringe shows around the shield.
    const qreal shrink = std::max(0.0, (square.width() - 1) / square.width());
    QTransform inward;
    inward.translate(square.center().x(), square.center().y());
    inward.scale(shrink, shrink);
    inward.translate(-square.center().x(), -square.center().y());
    painter.fillPath(inward.map(silhouette(Symbol::outline(square, symbol))), kFill);
    Symbol::paint(painter, square, symbol,
                  phase == TrelvoPhase::idle ? kIdleGrey : Theme::current().color(phaseColor(phase)));
}

// The count in a capsule at the lower right corner, dark with a white rim so it reads on any panel.
void paintBadge(QPainter &painter, const QRectF &badge, int size, const QString &text)
{
    const qreal height = badge.height();
    painter.setPen(QPen(QColor(255, 255, 255, 230), std::max(1.0, size / 24.0)));
    painter.setBrush(QColor(0x1C, 0x1C, 0x1E));
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), height / 2, height / 2);

    QPainterPath digits;
    digits.addText(0, 0, badgeFont(size, text), text);
    const QRectF ink = digits.boundingRect();
    digits.translate(badge.center() - ink.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(digits);
}

QPixmap trayPixmap(TrelvoPhase phase, int agents, int size)
{
    const TrayIconLayout layout = trayIconLayout(phase, agents, size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShield(painter, layout.shield, phase);
    if (!layout.badge.isEmpty())
        paintBadge(painter, layout.badge, size, badgeText(agents));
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

TrayIconLayout trayIconLayout(TrelvoPhase phase, int agents, int size)
{
    TrayIconLayout layout;
    const QString text = badgeText(agents);
    if (text.isEmpty()) {
        layout.shield = QRectF(0, 0, size, size);
        layout.mark = markOf(phase, layout.shield);
        return layout;
    }
    layout.badge = badgeRect(size, text);
    QPainterPath capsule;
    capsule.addRoundedRect(layout.badge, layout.badge.height() / 2, layout.badge.height() / 2);
    // With a badge the shield moves up and left a little, and shrinks further while the badge
    // would cover its mark (wide counts at small sizes).
    qreal side = size * 0.94;
    const auto markAt = [phase](qreal edge) { return markOf(phase, QRectF(0, 0, edge, edge)); };
    while (side > size * 0.6 && !markAt(side).isEmpty() && capsule.intersects(markAt(side).adjusted(-1, -1, 1, 1)))
        side -= 0.5;
    layout.shield = QRectF(0, 0, side, side);
    layout.mark = markAt(side);
    return layout;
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
