#include "widgets/InterfaceLanguage.h"

#include <QLocale>

namespace tt {

namespace {

// The same choice the translation loader makes from the desktop's language list.
AppLanguage::Value fromDesktopLanguages(const QStringList &languages)
{
    for (QString language : languages) {
        language.replace(u'-', u'_');
        if (language.startsWith(QStringLiteral("zh_Hans")) || language == u"zh_CN" || language == u"zh_SG" ||
            language == u"zh")
            return AppLanguage::zhHans;
        if (language.startsWith(QStringLiteral("ja")))
            return AppLanguage::ja;
        if (language.startsWith(QStringLiteral("ko")))
            return AppLanguage::ko;
        if (language.startsWith(QStringLiteral("en")))
            return AppLanguage::en;
    }
    return AppLanguage::en;
}

} // namespace

AppLanguage::Value interfaceLanguage()
{
    const AppLanguage chosen = AppLanguage::current();
    if (chosen.value() != AppLanguage::system)
        return chosen.value();
    return fromDesktopLanguages(QLocale::system().uiLanguages());
}

} // namespace tt
