#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QStringList>

#include <optional>

namespace tt {

// Every colour the interface names. Label roles are text colours at falling emphasis.
enum class ColorRole {
    green,
    orange,
    red,
    blue,
    purple,
    gray,
    accent,
    link,
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    windowBackground,
    textBackground,
    secondaryWindowBackground,
};

// Text styles in logical pixels (title 22, title2 17, title3 15, headline 13 bold, body 13,
// callout 12, subheadline 11, footnote 10, caption 10, caption2 10 medium).
enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// Face of a font: the proportional face, or the monospaced one ("monospaced design").
enum class FontDesign { standard, monospaced };

// Colours and fonts of the whole interface. The live application follows the desktop's palette;
// renders use a fixed light palette so a picture never depends on the desktop's theme. Fonts come
// from the resources, so they never depend on the desktop's fonts. Main thread.
class Theme : public QObject
{
    Q_OBJECT
public:
    static Theme &current();

    // Registers the fonts compiled into the resources; call once after QGuiApplication exists.
    static void registerFonts();
    // Reads the interface language again for the order of the CJK faces (the language is read at
    // first use and by useFixedLightPalette() and followPalette()).
    void refreshLanguage();
    // Renders: the fixed light palette, whatever the desktop uses (and stops following it).
    void useFixedLightPalette();
    // Roles derived from `palette` (dark or light by the window colour).
    void followPalette(const QPalette &palette);
    // The live application: follows the application's palette now and at every change of it
    // (the desktop switching between light and dark), until useFixedLightPalette().
    void followApplicationPalette();

    QColor color(ColorRole role) const;
    // The role's colour with its alpha multiplied by `opacity`.
    QColor color(ColorRole role, qreal opacity) const;
    // A font of the style in pixel sizes; `weight` overrides the style's own weight when given.
    QFont font(TextStyle style, FontDesign design = FontDesign::standard,
               std::optional<QFont::Weight> weight = {}) const;
    // A font of an explicit pixel size ("system font of 24 points").
    QFont font(qreal pixelSize, FontDesign design = FontDesign::standard, QFont::Weight weight = QFont::Normal) const;
    bool isDark() const { return m_dark; }
    // A palette for widgets built from the roles (window, base, text, highlight).
    QPalette palette() const;

signals:
    // After every change of the roles; every widget is repainted with the new colours right after.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme() = default;
    void announceChange();
    QColor fixedLightColor(ColorRole role) const;
    QColor paletteColor(ColorRole role) const;
    QStringList families(FontDesign design) const;

    bool m_dark = false;
    bool m_fixed = true; // until the application follows the desktop
    bool m_followsApplication = false;
    QPalette m_source;
    QStringList m_cjkFamilies;
};

} // namespace tt
