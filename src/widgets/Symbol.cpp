#include "widgets/Symbol.h"

#include "widgets/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tt::Symbol {

namespace {

enum class Shape { glyph, letterInCircle, letterInSquare };

struct Entry {
    const char *name;
    Shape shape;
    char16_t character; // a Material Icons code point, or the letter
    int rotation = 0;   // degrees clockwise, for glyphs drawn upright where the symbol lies
};

// Every symbol the interface names, with the Material Icons glyph that stands for it.
constexpr Entry kTable[] = {
    // Protection phase and status
    {"shield.lefthalf.filled", Shape::glyph, 0xE32A},      // security
    {"exclamationmark.shield.fill", Shape::glyph, 0xF014}, // gpp_maybe
    {"lock.shield", Shape::glyph, 0xE8E8},                 // verified_user
    {"exclamationmark.triangle", Shape::glyph, 0xE002},    // warning
    {"hand.raised", Shape::glyph, 0xE925},                 // pan_tool
    {"hand.raised.fill", Shape::glyph, 0xE925},            // pan_tool
    {"checkmark", Shape::glyph, 0xE5CA},                   // check
    // Locks, queue, files
    {"lock", Shape::glyph, 0xE899},                    // lock_outline
    {"lock.fill", Shape::glyph, 0xE897},               // lock
    {"lock.open", Shape::glyph, 0xE898},               // lock_open
    {"hourglass", Shape::glyph, 0xEA5B},               // hourglass_top
    {"folder", Shape::glyph, 0xE2C7},                  // folder
    {"arrow.triangle.branch", Shape::glyph, 0xE0B6},   // call_split
    {"doc.on.doc", Shape::glyph, 0xE14D},              // content_copy
    {"doc.on.clipboard", Shape::glyph, 0xE14F},        // content_paste
    {"square.on.square.dashed", Shape::glyph, 0xE3E0}, // filter_none
    // Snapshots
    {"clock.arrow.circlepath", Shape::glyph, 0xE889}, // history
    {"arrow.counterclockwise", Shape::glyph, 0xE042}, // replay
    // Agent controls
    {"play.fill", Shape::glyph, 0xE037},          // play_arrow
    {"pause.fill", Shape::glyph, 0xE034},         // pause
    {"xmark.octagon.fill", Shape::glyph, 0xE99A}, // dangerous
    {"person.crop.circle", Shape::glyph, 0xE853}, // account_circle
    {"cpu", Shape::glyph, 0xE322},                // memory
    // Keep-awake
    {"cup.and.saucer.fill", Shape::glyph, 0xE541}, // local_cafe
    {"moon.zzz", Shape::glyph, 0xEF44},            // bedtime
    // Window, panes, settings
    {"macwindow", Shape::glyph, 0xE069},                        // web_asset
    {"gearshape", Shape::glyph, 0xE8B8},                        // settings
    {"gauge.with.dots.needle.33percent", Shape::glyph, 0xE9E4}, // speed
    {"list.bullet.rectangle", Shape::glyph, 0xE0EE},            // list_alt
    {"puzzlepiece.extension", Shape::glyph, 0xE87B},            // extension
    // Demo menu bar
    {"wifi", Shape::glyph, 0xE63E},                  // wifi
    {"battery.75percent", Shape::glyph, 0xEBD4, 90}, // battery_5_bar, lying down
    // Agent kinds without a logo
    {"asterisk", Shape::glyph, 0xE1EB},                                // emergency
    {"chevron.left.forwardslash.chevron.right", Shape::glyph, 0xE86F}, // code
    {"sparkle", Shape::glyph, 0xE65F},                                 // auto_awesome
    {"arrow.up.circle", Shape::glyph, 0xF182},                         // arrow_circle_up
    {"cursorarrow.rays", Shape::glyph, 0xE762},                        // ads_click
    {"wind", Shape::glyph, 0xEFD8},                                    // air
    {"pawprint", Shape::glyph, 0xE91D},                                // pets
    {"terminal", Shape::glyph, 0xEB8E},                                // terminal
    {"q.circle", Shape::letterInCircle, u'Q'},
    {"d.circle", Shape::letterInCircle, u'D'},
    {"q.square", Shape::letterInSquare, u'Q'},
};

const Entry *find(const QString &name)
{
    for (const Entry &entry : kTable) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

QFont iconFont(qreal pixelSize)
{
    Theme::registerFonts();
    QFont font(fontFamily());
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintGlyph(QPainter &painter, const QRectF &square, const Entry &entry)
{
    const QFont font = iconFont(square.width());
    const QFontMetricsF metrics(font);
    const QString text(QChar(entry.character));
    painter.save();
    painter.translate(square.center());
    painter.rotate(entry.rotation);
    painter.setFont(font);
    // The icon font's em square is its line: ascent is the full size and there is no descent.
    const qreal width = metrics.horizontalAdvance(text);
    const qreal height = metrics.ascent() + metrics.descent();
    painter.drawText(QPointF(-width / 2, -height / 2 + metrics.ascent()), text);
    painter.restore();
}

void paintLetter(QPainter &painter, const QRectF &square, const Entry &entry, const QColor &color)
{
    const qreal size = square.width();
    const qreal line = std::max(1.0, size * 0.08);
    const QRectF outline = square.adjusted(size * 0.09, size * 0.09, -size * 0.09, -size * 0.09);
    painter.save();
    painter.setPen(QPen(color, line));
    painter.setBrush(Qt::NoBrush);
    if (entry.shape == Shape::letterInCircle)
        painter.drawEllipse(outline);
    else
        painter.drawRoundedRect(outline, size * 0.18, size * 0.18);

    QFont font = Theme::current().font(size * 0.52, FontDesign::standard, QFont::Bold);
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar(entry.character)));
    const QRectF ink = path.boundingRect();
    path.translate(square.center() - ink.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

bool has(const QString &name)
{
    return find(name) != nullptr;
}

QStringList names()
{
    QStringList list;
    for (const Entry &entry : kTable)
        list.append(QLatin1String(entry.name));
    return list;
}

std::optional<char16_t> codePoint(const QString &name)
{
    const Entry *entry = find(name);
    if (!entry || entry->shape != Shape::glyph)
        return std::nullopt;
    return entry->character;
}

QString fontFamily()
{
    return QStringLiteral("Material Icons");
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const Entry *entry = find(name);
    if (!entry || rect.isEmpty())
        return;
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    if (entry->shape == Shape::glyph)
        paintGlyph(painter, square, *entry);
    else
        paintLetter(painter, square, *entry, color);
    painter.restore();
}

QPainterPath outline(const QRectF &rect, const QString &name)
{
    const Entry *entry = find(name);
    if (!entry || entry->shape != Shape::glyph || rect.isEmpty())
        return {};
    const qreal side = std::min(rect.width(), rect.height());
    const QFont font = iconFont(side);
    const QFontMetricsF metrics(font);
    const QString text(QChar(entry->character));
    QPainterPath glyph;
    // Where paintGlyph puts the glyph, around the square's centre.
    glyph.addText(
        QPointF(-metrics.horizontalAdvance(text) / 2, -(metrics.ascent() + metrics.descent()) / 2 + metrics.ascent()),
        font, text);
    QTransform place;
    place.translate(rect.center().x(), rect.center().y());
    place.rotate(entry->rotation);
    return place.map(glyph);
}

QPixmap pixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    const int device = std::max(1, qRound(pixelSize * devicePixelRatio));
    QPixmap image(device, device);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, pixelSize, pixelSize), name, color);
    painter.end();
    return image;
}

QIcon icon(const QString &name, const QColor &color, int pixelSize)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, pixelSize, 1.0));
    result.addPixmap(pixmap(name, color, pixelSize, 2.0));
    return result;
}

} // namespace tt::Symbol
