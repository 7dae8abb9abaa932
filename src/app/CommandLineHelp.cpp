#include "app/CommandLineHelp.h"

#include "app/TerminalText.h"

#include "agents/IntegrationTarget.h"
#include "core/LaunchOptions.h"
#include "core/Localization.h"
#include "core/Version.h"
#include "window/SidebarItem.h"

#include <QCoreApplication>

#include <cstdio>

namespace tt {

namespace {

// An option of the entry or the application that the lock server's option table does not hold.
struct HelpEntry {
    QStringView name;
    QStringView value; // what follows the option in the usage text; empty for a flag
    bool takesValue;   // the next argument is the option's, whatever it is
    const char *help;  // a key for L()
};

constexpr HelpEntry modeEntries[] = {
    {u"--integrate", u"TARGET on|off|status", false,
     "hook an agent up (on), unhook it (off) or report it (status), then exit"},
    {u"--render-ui", u"[FOLDER]", true, "draw the screenshots into FOLDER (default ui-renders), then exit"},
    {u"--render-demo", u"[FILE]", true, "draw the demo GIF into FILE (default demo.gif), then exit"},
    {u"--demo", {}, false, "play the live demo inside the running program"},
    {u"--demo-animate", {}, false, "play the whole demo story in about 30 seconds"},
    {u"--demo-tripped", {}, false, "with --demo: end with the trelvo deployed"},
};

constexpr HelpEntry applicationEntries[] = {
    {u"--background", {}, false, "start in the tray, without opening the main window"},
    {u"--settings", {}, false, "open Settings shortly after start"},
    {u"--pane", u"PANE", true, "the pane the main window opens on (default overview)"},
};

constexpr HelpEntry environmentEntries[] = {
    {u"TAVITRELVO_PORT", {}, false, "a fixed port, as --port"},
    {u"TAVITRELVO_DATA_DIR", {}, false, "the data folder, as --data-dir"},
    {u"TAVITRELVO_NO_NOTIFY", {}, false, "1: no notifications, as --no-notify"},
    {u"TAVITRELVO_HOME", {}, false, "the home folder in which agents' configuration files are looked for"},
};

constexpr qsizetype kHelpColumn = 26;
constexpr qsizetype kLineWidth = 80;

bool takesValue(const QString &argument)
{
    for (const LaunchOptions::Option &option : LaunchOptions::recognisedOptions()) {
        if (argument == option.name)
            return option.takesValue;
    }
    const auto inTable = [&argument](const auto &table) {
        for (const HelpEntry &entry : table) {
            if (argument == entry.name)
                return entry.takesValue;
        }
        return false;
    };
    return inTable(modeEntries) || inTable(applicationEntries);
}

// `paragraph` wrapped at the line width, each line led by `indent` spaces; the first line starts
// with `first` instead when it is given.
void appendWrapped(QString &text, const QString &paragraph, qsizetype indent, QString first = {})
{
    for (const QString &line : TerminalText::wrap(paragraph, kLineWidth - indent)) {
        text += (first.isNull() ? QString(indent, u' ') : first) + line + u'\n';
        first = QString();
    }
}

// One option: the option and its value, then its help at the help column (below, when the option
// is too wide to leave room before it).
void appendEntry(QString &text, const QString &option, const QString &help)
{
    const QString lead = QStringLiteral("  ") + option;
    if (lead.size() + 2 > kHelpColumn) {
        text += lead + u'\n';
        appendWrapped(text, help, kHelpColumn);
    } else {
        appendWrapped(text, help, kHelpColumn, lead.leftJustified(kHelpColumn, u' '));
    }
}

void appendEntry(QString &text, const HelpEntry &entry)
{
    QString option = entry.name.toString();
    if (!entry.value.isEmpty())
        option += u' ' + entry.value.toString();
    appendEntry(text, option, L(entry.help));
}

} // namespace

CommandLineHelp::Request CommandLineHelp::requested(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--help" || argument == u"-h")
            return Request::help;
        if (argument == u"--version")
            return Request::version;
        if (argument == u"--integrate")
            break;
        if (takesValue(argument))
            ++i;
    }
    return Request::none;
}

QString CommandLineHelp::usageText()
{
    QString text = L("Usage:") + u'\n';
    text += QStringLiteral("  tavitrelvo [--background] [--settings] [--pane PANE] [lock-server options]\n"
                           "  tavitrelvo --headless [lock-server options]\n"
                           "  tavitrelvo --integrate TARGET on|off|status\n"
                           "  tavitrelvo --render-ui [FOLDER] | --render-demo [FILE]\n"
                           "  tavitrelvo --help | --version\n\n");
    appendWrapped(text,
                  L("Without --headless, the tray application with the lock server inside; where there is no "
                    "display, the headless lock server."),
                  0);
    text += u'\n';

    text += L("Modes:") + u'\n';
    for (const HelpEntry &entry : modeEntries) {
        appendEntry(text, entry);
        if (entry.name == u"--integrate") {
            QStringList targets;
            for (IntegrationTarget target : IntegrationTarget::allCases())
                targets << target.rawValue();
            appendWrapped(text, QStringLiteral("TARGET: ") + targets.join(QStringLiteral(", ")), kHelpColumn);
        }
    }

    text += u'\n' + L("Application options:") + u'\n';
    for (const HelpEntry &entry : applicationEntries) {
        appendEntry(text, entry);
        if (entry.name == u"--pane") {
            QStringList panes;
            for (SidebarItem item : allSidebarItems())
                panes << rawValue(item);
            appendWrapped(text, QStringLiteral("PANE: ") + panes.join(QStringLiteral(", ")), kHelpColumn);
        }
    }

    text += u'\n' + L("Lock-server options:") + u'\n';
    for (const LaunchOptions::Option &option : LaunchOptions::recognisedOptions()) {
        const QString name = option.name.toString();
        appendEntry(text, option.valueName.isEmpty() ? name : name + u' ' + option.valueName.toString(),
                    L(option.help));
    }
    appendEntry(text, QStringLiteral("-h, --help"), L("show this text, then exit"));
    appendEntry(text, QStringLiteral("--version"), L("show the version, then exit"));

    text += u'\n' + L("Environment:") + u'\n';
    for (const HelpEntry &entry : environmentEntries)
        appendEntry(text, entry);
    return text;
}

QString CommandLineHelp::versionText()
{
    return QStringLiteral("TaviTrelvo ") + QLatin1String(appVersion);
}

int CommandLineHelp::run(Request request, int argc, char **argv)
{
    QString text;
    if (request == Request::help) {
        QCoreApplication app(argc, argv); // the translations need the application object
        AppLanguage::installTranslation();
        text = usageText();
    } else {
        text = versionText();
    }
    if (!text.endsWith(u'\n'))
        text += u'\n';
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace tt
