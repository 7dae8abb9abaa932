#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

class QSettings;

namespace tt {

namespace detail {
QString localizeAndFormat(const char *key, const QList<QVariant> &args);
QString localizeCountAndFormat(const char *key, qint64 count, const QList<QVariant> &args);

template <typename T> QVariant formatArgument(const T &value)
{
    if constexpr (std::is_convertible_v<const T &, QString>)
        return QVariant(QString(value));
    else
        return QVariant::fromValue(value);
}
} // namespace detail

// Every user-visible text: the English text is the key, looked up in the translation of the
// current language and then read as a format ("%@" text, "%d"/"%ld"/"%lld" integers,
// "%.Nf" decimals, "%%" a percent sign, "%n$@" positional forms).
template <typename... Args> QString L(const char *key, const Args &...args)
{
    return detail::localizeAndFormat(key, QList<QVariant>{detail::formatArgument(args)...});
}

// L() for a text about a count: the plural form for `count` of the translation that
// installTranslation() chose ("%n" in the key and its forms stands for the count, as in Qt's
// numerus forms), then read as a format with the other arguments. English has its own forms:
// "TaviTrelvo, %n agents" reads "TaviTrelvo, 1 agent" for one.
template <typename... Args> QString Ln(const char *key, qint64 count, const Args &...args)
{
    return detail::localizeCountAndFormat(key, count, QList<QVariant>{detail::formatArgument(args)...});
}

// Formats `format` as L() does, without a translation look-up.
QString formatKey(const QString &format, const QList<QVariant> &args);

// The interface language chosen by the user; `system` follows the desktop's language.
class AppLanguage
{
public:
    enum Value { system, en, zhHans, ja, ko };

    AppLanguage(Value value = system) : m_value(value) {}
    static std::optional<AppLanguage> fromRawValue(const QString &raw);
    static QList<AppLanguage> allCases();

    Value value() const { return m_value; }
    QString rawValue() const;
    QString label() const;
    bool operator==(const AppLanguage &other) const = default;

    // The stored override, or `system`.
    static AppLanguage current();
    // Stores this choice (or clears it for `system`) in the application's own settings file.
    void store() const;
    // Stores the choice, starts a new instance of this program (our own path, the launch options
    // only, waiting for this process to end: relaunchCommand()) and quits. When the new instance
    // cannot be started this one keeps running (the choice applies at the next start) and it
    // returns false.
    bool applyAndRelaunch() const;

    // Loads the translation of the stored override, else of the desktop's languages. Call once
    // at start-up, before any L().
    static void installTranslation();

private:
    Value m_value;
};

// The application's own settings file, with no fallback to system-wide files. Tests point it
// elsewhere with setPathForTesting().
namespace AppSettings {
QString path();
void setPathForTesting(const QString &path);
std::unique_ptr<QSettings> open();
} // namespace AppSettings

} // namespace tt
