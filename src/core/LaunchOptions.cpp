#include "core/LaunchOptions.h"

#include "core/NumberText.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace tt {

namespace {

QString directoryPath(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void setPort(LaunchOptions &options, const QString &text, bool isExplicit)
{
    if (const auto port = parsePort(text)) {
        options.port = *port;
        options.portIsExplicit = isExplicit;
    }
}

struct OptionRule {
    QStringView name;
    bool takesValue;
    QStringView valueName;
    const char *help;
    void (*apply)(LaunchOptions &options, const QString &value);
};

// The parser and a restart's forwarding both walk this table, so an option added here is read
// and forwarded alike.
constexpr OptionRule optionRules[] = {
    {u"--headless", false, u"", "run the lock server without any window or tray icon",
     [](LaunchOptions &o, const QString &) { o.headless = true; }},
    {u"--no-notify", false, u"", "post no desktop notifications",
     [](LaunchOptions &o, const QString &) { o.notificationsEnabled = false; }},
    {u"--port", true, u"N", "listen on port N only, with no fallback",
     [](LaunchOptions &o, const QString &v) { setPort(o, v, true); }},
    {u"--preferred-port", true, u"N", "try port N first, then the next 15 (default 49152)",
     [](LaunchOptions &o, const QString &v) { setPort(o, v, false); }},
    {u"--lock-ttl", true, u"SECONDS", "how long a lock lasts unless released (default 60)",
     [](LaunchOptions &o, const QString &v) {
         if (const auto seconds = parseDecimal(v); seconds && *seconds > 0)
             o.lockTTL = *seconds;
     }},
    {u"--data-dir", true, u"DIR", "the data folder (default ~/.local/share/TaviTrelvo)",
     [](LaunchOptions &o, const QString &v) { o.dataDir = directoryPath(v); }},
    {u"--snapshot-limit", true, u"BYTES", "do not snapshot larger files (default 1G; K, M, G, T)",
     [](LaunchOptions &o, const QString &v) {
         if (const auto bytes = parseByteSize(v))
             o.snapshotLimit = *bytes;
     }},
};

const OptionRule *ruleFor(const QString &argument)
{
    for (const OptionRule &rule : optionRules) {
        if (argument == rule.name)
            return &rule;
    }
    return nullptr;
}

// Calls `use(rule, value)` for each option of argv, left to right; `value` is empty for a flag.
// An option that takes a value consumes the next argument whatever it is; standing last, it is
// left out. Anything else is skipped on its own.
template <typename Use> void walkOptions(const QStringList &argv, Use use)
{
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const OptionRule *rule = ruleFor(argv[i]);
        if (!rule)
            continue;
        if (!rule->takesValue) {
            use(*rule, QString());
            continue;
        }
        if (i + 1 >= argv.size())
            return;
        use(*rule, argv[++i]);
    }
}

} // namespace

QList<LaunchOptions::Option> LaunchOptions::recognisedOptions()
{
    QList<Option> options;
    for (const OptionRule &rule : optionRules)
        options.append({rule.name, rule.takesValue, rule.valueName, rule.help});
    return options;
}

QString LaunchOptions::defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/TaviTrelvo"));
}

LaunchOptions LaunchOptions::parse(const QStringList &argv, const QMap<QString, QString> &env)
{
    LaunchOptions options;

    if (auto it = env.find(QStringLiteral("TAVITRELVO_PORT")); it != env.end())
        setPort(options, *it, true);
    if (auto it = env.find(QStringLiteral("TAVITRELVO_DATA_DIR")); it != env.end() && !it->isEmpty())
        options.dataDir = directoryPath(*it);
    if (env.value(QStringLiteral("TAVITRELVO_NO_NOTIFY")) == u"1")
        options.notificationsEnabled = false;

    walkOptions(argv, [&options](const OptionRule &rule, const QString &value) { rule.apply(options, value); });
    return options;
}

QStringList LaunchOptions::recognisedArguments(const QStringList &argv)
{
    QStringList arguments;
    walkOptions(argv, [&arguments](const OptionRule &rule, const QString &value) {
        arguments.append(rule.name.toString());
        if (rule.takesValue)
            arguments.append(value);
    });
    return arguments;
}

LaunchOptions LaunchOptions::fromProcess(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QMap<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    return parse(arguments, env);
}

std::vector<std::uint16_t> LaunchOptions::candidatePorts() const
{
    if (portIsExplicit)
        return {port};
    std::vector<std::uint16_t> ports;
    for (unsigned candidate = port; candidate <= 65535 && candidate < unsigned(port) + 16; ++candidate)
        ports.push_back(static_cast<std::uint16_t>(candidate));
    return ports;
}

} // namespace tt
