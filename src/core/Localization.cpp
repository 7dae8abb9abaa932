#include "core/Localization.h"

#include "core/Relaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <algorithm>
#include <limits>
#include <memory>

namespace tt {

namespace {

constexpr char kContext[] = "TaviTrelvo";
constexpr char kLanguagesKey[] = "AppleLanguages";

QString &settingsPathOverride()
{
    static QString path;
    return path;
}

// The translation installTranslation() installed; none for English.
QTranslator *&installedTranslator()
{
    static QTranslator *translator = nullptr;
    return translator;
}

QString argumentText(const QVariant &arg, QChar conversion, int precision)
{
    switch (conversion.unicode()) {
    case 'd':
    case 'i':
    case 'u': return QString::number(arg.toLongLong());
    case 'f': return QLocale().toString(arg.toDouble(), 'f', precision < 0 ? 6 : precision);
    default: return arg.toString();
    }
}

} // namespace

QString formatKey(const QString &format, const QList<QVariant> &args)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // Optional position "n$", optional precision ".N", length modifiers, conversion.
        qsizetype position = -1;
        qsizetype k = j;
        while (k < format.size() && format[k].isDigit())
            ++k;
        if (k > j && k < format.size() && format[k] == u'$') {
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        int precision = -1;
        if (j < format.size() && format[j] == u'.') {
            k = j + 1;
            while (k < format.size() && format[k].isDigit())
                ++k;
            precision = format.mid(j + 1, k - j - 1).toInt();
            j = k;
        }
        while (j < format.size() && (format[j] == u'l' || format[j] == u'h' || format[j] == u'q'))
            ++j;
        if (j >= format.size() || QStringLiteral("@difu").indexOf(format[j]) < 0) {
            out += c; // not a placeholder we know: kept as written
            continue;
        }
        const qsizetype index = position >= 0 ? position : next++;
        if (index >= 0 && index < args.size())
            out += argumentText(args[index], format[j], precision);
        i = j;
    }
    return out;
}

namespace detail {

QString localizeAndFormat(const char *key, const QList<QVariant> &args)
{
    return formatKey(QCoreApplication::translate(kContext, key), args);
}

QString localizeCountAndFormat(const char *key, qint64 count, const QList<QVariant> &args)
{
    // English keeps its plural forms in a translation of its own, read when the chosen
    // translation has no form for the key (English, or a text not translated yet). The forms are
    // read from the translators themselves, so "%n" shows the whole count even beyond an int.
    static QTranslator *const english = [] {
        auto *translator = new QTranslator;
        if (!translator->load(QStringLiteral("tavitrelvo_en"), QStringLiteral(":/i18n")))
            qWarning("The English plural forms could not be loaded from the resources");
        return translator;
    }();
    const int pluralOf = int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
    QString text;
    if (const QTranslator *chosen = installedTranslator())
        text = chosen->translate(kContext, key, nullptr, pluralOf);
    if (text.isEmpty())
        text = english->translate(kContext, key, nullptr, pluralOf);
    if (text.isEmpty())
        text = QString::fromUtf8(key);
    return formatKey(text.replace(QStringLiteral("%n"), QString::number(count)), args);
}

} // namespace detail

std::optional<AppLanguage> AppLanguage::fromRawValue(const QString &raw)
{
    for (const AppLanguage &language : allCases()) {
        if (language.rawValue() == raw)
            return language;
    }
    return std::nullopt;
}

QList<AppLanguage> AppLanguage::allCases()
{
    return {system, en, zhHans, ja, ko};
}

QString AppLanguage::rawValue() const
{
    switch (m_value) {
    case system: return QStringLiteral("system");
    case en: return QStringLiteral("en");
    case zhHans: return QStringLiteral("zh-Hans");
    case ja: return QStringLiteral("ja");
    case ko: return QStringLiteral("ko");
    }
    return {};
}

QString AppLanguage::label() const
{
    switch (m_value) {
    case system: return L("Same as system");
    case en: return QStringLiteral("English");
    case zhHans: return QStringLiteral("简体中文");
    case ja: return QStringLiteral("日本語");
    case ko: return QStringLiteral("한국어");
    }
    return {};
}

AppLanguage AppLanguage::current()
{
    const auto settings = AppSettings::open();
    const QVariant stored = settings->value(kLanguagesKey);
    const auto type = stored.typeId();
    if (type != QMetaType::QStringList && type != QMetaType::QString)
        return system;
    const QStringList list = stored.toStringList();
    if (list.isEmpty())
        return system;
    return fromRawValue(list.first()).value_or(system);
}

void AppLanguage::store() const
{
    const auto settings = AppSettings::open();
    if (m_value == system)
        settings->remove(kLanguagesKey);
    else
        settings->setValue(kLanguagesKey, QStringList{rawValue()});
    settings->sync();
}

bool AppLanguage::applyAndRelaunch() const
{
    store();
    const RelaunchCommand command = relaunchCommand(QCoreApplication::applicationFilePath(),
                                                    QCoreApplication::arguments(), QCoreApplication::applicationPid());
    Relauncher &relauncher = Relauncher::current();
    if (!relauncher.startDetached(command))
        return false;
    relauncher.quit();
    return true;
}

namespace {

// The translation file for the first language we have one for; empty for English (the keys
// themselves) and when none of the languages is translated.
QString translationFile(const QStringList &languages)
{
    for (QString language : languages) {
        language.replace(u'-', u'_');
        if (language.startsWith(QStringLiteral("zh_Hans")) || language == u"zh_CN" || language == u"zh_SG" ||
            language == u"zh")
            return QStringLiteral("tavitrelvo_zh_CN");
        if (language.startsWith(QStringLiteral("ja")))
            return QStringLiteral("tavitrelvo_ja");
        if (language.startsWith(QStringLiteral("ko")))
            return QStringLiteral("tavitrelvo_ko");
        if (language.startsWith(QStringLiteral("en")))
            return {};
    }
    return {};
}

} // namespace

void AppLanguage::installTranslation()
{
    QTranslator *&installed = installedTranslator();
    const AppLanguage chosen = current();
    const QString file =
        translationFile(chosen.value() == system ? QLocale::system().uiLanguages() : QStringList{chosen.rawValue()});

    // A second call replaces the first one's choice, English included.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (file.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(file, QStringLiteral(":/i18n"))) {
        installed = translator.release();
        QCoreApplication::installTranslator(installed);
    }
}

namespace AppSettings {

QString path()
{
    if (!settingsPathOverride().isEmpty())
        return settingsPathOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TaviTrelvo/TaviTrelvo.conf");
}

void setPathForTesting(const QString &path)
{
    settingsPathOverride() = path;
}

std::unique_ptr<QSettings> open()
{
    auto settings = std::make_unique<QSettings>(path(), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

} // namespace AppSettings

} // namespace tt
