#pragma once

// The desktop switching between light and dark while views are up, and what every view must show
// after it: texts that stand out from the theme's background the right way, pictures drawn again
// and style sheets in the colours the theme has now.

#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace tt::test {

// A dark desktop palette, as a dark Fusion or Breeze theme gives it.
inline QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor window(0x31, 0x36, 0x3B), base(0x23, 0x26, 0x29), text(0xFC, 0xFC, 0xFC), button(0x3B, 0x40, 0x45);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor foreground = group == QPalette::Disabled ? QColor(0x6E, 0x71, 0x75) : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, foreground);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, foreground);
        p.setColor(group, QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, QColor(0x1D, 0x99, 0xF3));
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0xA1, 0xA9, 0xB1));
        p.setColor(group, QPalette::Light, QColor(0x4A, 0x50, 0x55));
        p.setColor(group, QPalette::Midlight, QColor(0x40, 0x45, 0x4A));
        p.setColor(group, QPalette::Mid, QColor(0x2A, 0x2E, 0x32));
        p.setColor(group, QPalette::Dark, QColor(0x1A, 0x1C, 0x1E));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

namespace detail {

inline QString describe(const QWidget *widget, const QString &text)
{
    return QStringLiteral("%1 '%2' (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40));
}

inline QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return button->text();
    if (qobject_cast<const QAbstractButton *>(widget))
        return {}; // our painted buttons read their colours from the theme as they paint
    // Our own painted texts keep theirs in a "text" property.
    return widget->property("text").toString();
}

inline QColor over(const QColor &text, const QColor &background)
{
    const qreal a = text.alphaF();
    const auto mix = [a](int top, int bottom) { return int(top * a + bottom * (1 - a)); };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

inline QList<QWidget *> widgetsOf(QWidget &root)
{
    QList<QWidget *> all = root.findChildren<QWidget *>();
    all.prepend(&root);
    return all;
}

} // namespace detail

// Texts whose colour does not stand out from the theme's window background the way the theme's
// labels do (darker on light, lighter on dark): colours copied once from the other theme.
// Buttons that paint their own background (a style sheet with a background) are left out.
inline QStringList unreadableTexts(QWidget &root)
{
    const Theme &theme = Theme::current();
    const QColor background = theme.color(ColorRole::windowBackground);
    QStringList found;
    for (QWidget *widget : detail::widgetsOf(root)) {
        const QString text = detail::shownText(widget);
        if (text.trimmed().isEmpty())
            continue;
        if (qobject_cast<QPushButton *>(widget) && widget->styleSheet().contains(QStringLiteral("background")))
            continue;
        widget->ensurePolished();
        const QColor shown = detail::over(widget->palette().color(widget->foregroundRole()), background);
        const int contrast = shown.lightness() - background.lightness();
        if (theme.isDark() ? contrast < 25 : contrast > -25)
            found << detail::describe(widget, text);
    }
    return found;
}

// Backgrounds a widget fills with a colour of its own (dividers, the window's detail column) that
// belong to the other theme.
inline QStringList staleFills(QWidget &root)
{
    const Theme &theme = Theme::current();
    const QColor background = theme.color(ColorRole::windowBackground);
    QStringList found;
    for (QWidget *widget : detail::widgetsOf(root)) {
        if (!widget->autoFillBackground() || !(widget->palette().resolveMask() & (1ull << QPalette::Window)))
            continue;
        const QColor fill = detail::over(widget->palette().color(QPalette::Window), background);
        if (theme.isDark() != (fill.lightness() < 128))
            found << detail::describe(widget, QStringLiteral("fill ") + fill.name());
    }
    return found;
}

// Style sheets naming a colour that no role of the theme has now.
inline QStringList staleStyleSheets(QWidget &root)
{
    const Theme &theme = Theme::current();
    QStringList current;
    for (int role = 0; role <= int(ColorRole::secondaryWindowBackground); ++role) {
        current << theme.color(ColorRole(role)).name() << theme.color(ColorRole(role)).name(QColor::HexArgb);
    }
    static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6,8}\\b"));
    QStringList found;
    for (QWidget *widget : detail::widgetsOf(root)) {
        QString sheet = widget->styleSheet();
        if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->textFormat() == Qt::RichText)
            sheet += label->text();
        for (auto it = hex.globalMatch(sheet); it.hasNext();) {
            const QString name = it.next().captured(0).toLower();
            if (!current.contains(name))
                found << detail::describe(widget, name);
        }
    }
    return found;
}

// The pictures of our labels and actions, to see that each is drawn again after a switch (Qt's
// own, such as a message box's icon, come from the style).
inline QMap<const QObject *, qint64> pictureKeys(QWidget &root)
{
    const auto ours = [](const QObject *object) {
        return !object->objectName().startsWith(QLatin1String("qt_")) &&
               !object->objectName().startsWith(QLatin1String("_q_"));
    };
    QMap<const QObject *, qint64> keys;
    for (QWidget *widget : detail::widgetsOf(root)) {
        if (const auto *label = qobject_cast<const QLabel *>(widget); label && ours(label) && !label->pixmap().isNull())
            keys.insert(label, label->pixmap().cacheKey());
        for (const QAction *action : widget->actions()) {
            if (ours(action) && !action->icon().isNull())
                keys.insert(action, action->icon().cacheKey());
        }
    }
    return keys;
}

// The fonts our code gave widgets: a switch between light and dark changes none of them.
inline QMap<const QWidget *, QString> fonts(QWidget &root)
{
    QMap<const QWidget *, QString> found;
    for (const QWidget *widget : detail::widgetsOf(root)) {
        if (widget->testAttribute(Qt::WA_SetFont))
            found.insert(widget, widget->font().toString());
    }
    return found;
}

inline QStringList changedFonts(const QMap<const QWidget *, QString> &before, QWidget &root)
{
    QStringList found;
    for (QWidget *widget : detail::widgetsOf(root)) {
        if (before.contains(widget) && before.value(widget) != widget->font().toString())
            found << detail::describe(widget, QStringLiteral("font ") + widget->font().toString());
    }
    return found;
}

inline QStringList unchangedPictures(const QMap<const QObject *, qint64> &before, QWidget &root)
{
    const auto after = pictureKeys(root);
    QStringList found;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) == it.value())
            found << QString::fromLatin1(it.key()->metaObject()->className()) + QStringLiteral(" '") +
                         it.key()->objectName() + u'\'';
    }
    return found;
}

} // namespace tt::test
