#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

namespace tt::test {

// de_DE.UTF-8, whose decimal separator is ",", compiled by localedef into a temporary folder, so
// a test can run code under it without the machine having it. A process finds it through
// LOCPATH = path().
class GermanLocale
{
public:
    static constexpr const char *name = "de_DE.UTF-8";

    GermanLocale()
    {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        // -c: the German source draws warnings that are not errors.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), m_dir.filePath(QString::fromLatin1(name))});
        if (!localedef.waitForStarted(5000)) {
            m_whyNot = "localedef is missing";
            return;
        }
        localedef.waitForFinished(60000);
        if (!QFile::exists(m_dir.filePath(QString::fromLatin1(name) + QStringLiteral("/LC_NUMERIC")))) {
            m_whyNot = "localedef made no de_DE.UTF-8 (is the locales package installed?): " +
                       localedef.readAll().right(500).toStdString();
            return;
        }
        m_built = true;
    }

    bool built() const { return m_built; }
    // The environment entries that put a child process in this locale.
    QMap<QString, QString> environment() const
    {
        return {{QStringLiteral("LOCPATH"), path()},
                {QStringLiteral("LC_ALL"), QString::fromLatin1(name)},
                {QStringLiteral("LANG"), QString::fromLatin1(name)}};
    }
    // The decimal point `locale` reports under environment(): "," when children see the locale.
    QString childDecimalPoint() const
    {
        QProcess locale;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> entries = environment();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            env.insert(it.key(), it.value());
        locale.setProcessEnvironment(env);
        locale.start(QStringLiteral("locale"), {QStringLiteral("-k"), QStringLiteral("decimal_point")});
        if (!locale.waitForFinished(10000))
            return {};
        // decimal_point=","
        return QString::fromUtf8(locale.readAllStandardOutput()).trimmed().section(u'=', 1).remove(u'"');
    }
    const std::string &whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_built = false;
    std::string m_whyNot;
};

// This process's numeric conventions (LC_NUMERIC) in the German locale while the object lives.
class GermanNumbers
{
public:
    explicit GermanNumbers(const GermanLocale &locale)
        : m_oldLocpath(qgetenv("LOCPATH")), m_hadLocpath(qEnvironmentVariableIsSet("LOCPATH")),
          m_oldNumeric(std::setlocale(LC_NUMERIC, nullptr))
    {
        qputenv("LOCPATH", locale.path().toLocal8Bit()); // read by setlocale() on each call
        m_active = std::setlocale(LC_NUMERIC, GermanLocale::name) != nullptr;
    }
    ~GermanNumbers()
    {
        std::setlocale(LC_NUMERIC, m_oldNumeric.c_str());
        if (m_hadLocpath)
            qputenv("LOCPATH", m_oldLocpath);
        else
            qunsetenv("LOCPATH");
    }
    GermanNumbers(const GermanNumbers &) = delete;
    GermanNumbers &operator=(const GermanNumbers &) = delete;

    // True when the C library now writes and reads numbers with a decimal comma.
    bool active() const { return m_active && std::string(std::localeconv()->decimal_point) == ","; }

private:
    QByteArray m_oldLocpath;
    bool m_hadLocpath;
    std::string m_oldNumeric;
    bool m_active = false;
};

} // namespace tt::test

// Under CI every tool is installed (tools/install-deps.sh test): a missing locale fails there and
// skips only on a developer's machine.
#define TT_REQUIRE_GERMAN_LOCALE(locale)                                                                               \
    do {                                                                                                               \
        if (!(locale).built()) {                                                                                       \
            if (qEnvironmentVariable("CI") == u"true")                                                                 \
                FAIL() << "missing on CI: " << (locale).whyNot();                                                      \
            GTEST_SKIP() << (locale).whyNot() << " (tools/install-deps.sh test)";                                      \
        }                                                                                                              \
    } while (false)
