#include "widgets/Theme.h"

#include "widgets/InterfaceLanguage.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>

namespace tt {

namespace {

const QString kSans = QStringLiteral("DejaVu Sans");
const QString kMono = QStringLiteral("DejaVu Sans Mono");
const QString kCjkSC = QStringLiteral("TaviTrelvo CJK SC");
const QString kCjkJP = QStringLiteral("TaviTrelvo CJK JP");
const QString kCjkKR = QStringLiteral("TaviTrelvo CJK KR");

struct StyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::Bold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::footnote: return {10, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Medium};
    }
    return {13, QFont::Normal};
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

Theme &Theme::current()
{
    static Theme *theme = new Theme; // lives as long as the process, like the application's palette
    return *theme;
}

void Theme::registerFonts()
{
    static bool registered = false;
    if (registered || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    registered = true;
    static const char *const files[] = {
        "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",       "DejaVuSansMono.ttf",
        "DejaVuSansMono-Bold.ttf", "MaterialIcons-Regular.ttf", "TaviCJKSC-Regular.otf",
        "TaviCJKSC-Bold.otf",      "TaviCJKJP-Regular.otf",     "TaviCJKJP-Bold.otf",
        "TaviCJKKR-Regular.otf",   "TaviCJKKR-Bold.otf",
    };
    for (const char *file : files) {
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file)) < 0)
            qWarning("Font %s could not be loaded from the resources", file);
    }
}

void Theme::refreshLanguage()
{
    switch (interfaceLanguage()) {
    case AppLanguage::ja: m_cjkFamilies = {kCjkJP, kCjkSC, kCjkKR}; break;
    case AppLanguage::ko: m_cjkFamilies = {kCjkKR, kCjkSC, kCjkJP}; break;
    default: m_cjkFamilies = {kCjkSC, kCjkJP, kCjkKR}; break;
    }
}

void Theme::useFixedLightPalette()
{
    m_followsApplication = false;
    m_fixed = true;
    m_dark = false;
    refreshLanguage();
    announceChange();
}

void Theme::followPalette(const QPalette &palette)
{
    m_fixed = false;
    m_source = palette;
    m_dark = palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
    refreshLanguage();
    announceChange();
}

void Theme::followApplicationPalette()
{
    static bool watching = false;
    if (!watching && QCoreApplication::instance()) {
        watching = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    m_followsApplication = true;
    followPalette(QGuiApplication::palette());
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (m_followsApplication && event->type() == QEvent::ApplicationPaletteChange &&
        watched == QCoreApplication::instance())
        followPalette(QGuiApplication::palette());
    return QObject::eventFilter(watched, event);
}

void Theme::announceChange()
{
    emit changed();
    // Widgets paint with the roles they name: a repaint is all they need to show the new colours.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            widget->update();
    }
}

QColor Theme::fixedLightColor(ColorRole role) const
{
    switch (role) {
    case ColorRole::green: return QColor(0x28, 0xCD, 0x41);
    case ColorRole::orange: return QColor(0xFF, 0x95, 0x00);
    case ColorRole::red: return QColor(0xFF, 0x3B, 0x30);
    case ColorRole::blue: return QColor(0x00, 0x7A, 0xFF);
    case ColorRole::purple: return QColor(0xAF, 0x52, 0xDE);
    case ColorRole::gray: return QColor(0x8E, 0x8E, 0x93);
    case ColorRole::accent: return QColor(0x00, 0x7A, 0xFF);
    case ColorRole::link: return QColor(0x00, 0x68, 0xDA);
    case ColorRole::label: return QColor(0, 0, 0, 217);          // 85 %
    case ColorRole::secondaryLabel: return QColor(0, 0, 0, 128); // 50 %
    case ColorRole::tertiaryLabel: return QColor(0, 0, 0, 66);   // 26 %
    case ColorRole::quaternaryLabel: return QColor(0, 0, 0, 26); // 10 %
    case ColorRole::windowBackground: return QColor(0xEC, 0xEC, 0xEC);
    case ColorRole::textBackground: return QColor(0xFF, 0xFF, 0xFF);
    case ColorRole::secondaryWindowBackground: return QColor(0xF5, 0xF5, 0xF5);
    }
    return {};
}

QColor Theme::paletteColor(ColorRole role) const
{
    const QPalette &p = m_source;
    const QColor text = p.color(QPalette::Active, QPalette::WindowText);
    // The system colours have no palette role; the dark set is brighter so it reads on dark.
    switch (role) {
    case ColorRole::green: return m_dark ? QColor(0x32, 0xD7, 0x4B) : QColor(0x28, 0xCD, 0x41);
    case ColorRole::orange: return m_dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case ColorRole::red: return m_dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case ColorRole::blue: return m_dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case ColorRole::purple: return m_dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case ColorRole::gray: return m_dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93);
    case ColorRole::accent: return p.color(QPalette::Active, QPalette::Highlight);
    case ColorRole::link: return p.color(QPalette::Active, QPalette::Link);
    case ColorRole::label: return withAlpha(text, 0.85);
    case ColorRole::secondaryLabel: return withAlpha(text, m_dark ? 0.55 : 0.5);
    case ColorRole::tertiaryLabel: return withAlpha(text, m_dark ? 0.25 : 0.26);
    case ColorRole::quaternaryLabel: return withAlpha(text, 0.1);
    case ColorRole::windowBackground: return p.color(QPalette::Active, QPalette::Window);
    case ColorRole::textBackground: return p.color(QPalette::Active, QPalette::Base);
    case ColorRole::secondaryWindowBackground: {
        const QColor window = p.color(QPalette::Active, QPalette::Window);
        return m_dark ? window.lighter(115) : window.lighter(104);
    }
    }
    return {};
}

QColor Theme::color(ColorRole role) const
{
    return m_fixed ? fixedLightColor(role) : paletteColor(role);
}

QColor Theme::color(ColorRole role, qreal opacity) const
{
    QColor c = color(role);
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QStringList Theme::families(FontDesign design) const
{
    if (m_cjkFamilies.isEmpty())
        const_cast<Theme *>(this)->refreshLanguage();
    QStringList list{design == FontDesign::monospaced ? kMono : kSans};
    list += m_cjkFamilies;
    return list;
}

QFont Theme::font(TextStyle style, FontDesign design, std::optional<QFont::Weight> weight) const
{
    const StyleMetrics m = metrics(style);
    return font(m.pixelSize, design, weight.value_or(m.weight));
}

QFont Theme::font(qreal pixelSize, FontDesign design, QFont::Weight weight) const
{
    registerFonts();
    QFont f;
    f.setFamilies(families(design));
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    // DejaVu has Book and Bold only: medium falls to Book, semibold to Bold, by the font matcher.
    f.setWeight(weight);
    f.setStyleHint(design == FontDesign::monospaced ? QFont::Monospace : QFont::SansSerif);
    // Fixed, so the user's fontconfig settings never change what a render shows. Full hinting
    // keeps DejaVu's underscores and descenders inside the line at the small sizes (10 and 15 px
    // clip them with vertical hinting).
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(true);
    return f;
}

QPalette Theme::palette() const
{
    QPalette p = m_fixed ? QPalette() : m_source;
    const QColor window = color(ColorRole::windowBackground);
    const QColor base = color(ColorRole::textBackground);
    // Widgets draw palette text opaque: black at 85 % on white, or the desktop's own text colour.
    const QColor opaqueLabel =
        m_fixed ? QColor(0x26, 0x26, 0x26) : m_source.color(QPalette::Active, QPalette::WindowText);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, color(ColorRole::secondaryWindowBackground));
        p.setColor(group, QPalette::WindowText, opaqueLabel);
        p.setColor(group, QPalette::Text, opaqueLabel);
        p.setColor(group, QPalette::ButtonText, opaqueLabel);
        p.setColor(group, QPalette::Button, m_fixed ? QColor(0xFF, 0xFF, 0xFF) : p.color(group, QPalette::Button));
        p.setColor(group, QPalette::Highlight, color(ColorRole::accent));
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::Link, color(ColorRole::link));
        p.setColor(group, QPalette::PlaceholderText, color(ColorRole::tertiaryLabel));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, opaqueLabel);
    }
    const QColor disabled = color(ColorRole::tertiaryLabel);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    return p;
}

} // namespace tt
