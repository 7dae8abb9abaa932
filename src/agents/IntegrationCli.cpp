#include "agents/IntegrationCli.h"

#include "agents/IntegrationTarget.h"
#include "agents/Integrator.h"
#include "agents/ScriptInstaller.h"

#include <cstdio>

namespace tt {

namespace {

QString usageLine()
{
    QStringList names;
    for (IntegrationTarget target : IntegrationTarget::allCases())
        names.append(target.rawValue());
    return QStringLiteral("usage: TaviTrelvo --integrate <") + names.join(u'|') + QStringLiteral("> on|off|status");
}

// Which targets get a hook that runs before every edit, and which only an MCP entry.
QString kindsLines()
{
    QStringList enforced, advisory;
    for (IntegrationTarget target : IntegrationTarget::allCases())
        (target.isEnforced() ? enforced : advisory).append(target.rawValue());
    return QStringLiteral("  enforced (a hook runs before every edit): ") + enforced.join(QStringLiteral(", ")) +
           QStringLiteral("\n  advisory (MCP tools the model may call): ") + advisory.join(QStringLiteral(", "));
}

} // namespace

int runIntegrationCLI(const QStringList &arguments, const LaunchOptions &options)
{
    QTextStream out(stdout);
    return runIntegrationCLI(arguments, options, out);
}

int runIntegrationCLI(const QStringList &arguments, const LaunchOptions &options, QTextStream &out)
{
    const auto target = arguments.isEmpty() ? std::nullopt : IntegrationTarget::fromRawValue(arguments.first());
    if (!target) {
        out << usageLine() << '\n' << kindsLines() << '\n';
        out.flush();
        return 64;
    }

    // A failed installation is not reported here: the paths are written all the same.
    const ScriptInstaller::Installed scripts = ScriptInstaller::install(options.dataDir + QStringLiteral("/bin"));
    Integrator integrator(scripts, options.dataDir + QStringLiteral("/Backups"));

    const QString action = arguments.value(1);
    if (action == u"on")
        integrator.setEnabled(*target, true);
    else if (action == u"off")
        integrator.setEnabled(*target, false);

    const Integrator::Status status = integrator.statuses().value(*target);
    out << target->name() << ": " << (status.enabled ? "enabled" : "disabled") << " ("
        << (status.installed ? "detected" : "not detected") << ") " << status.configPath << '\n';
    if (const auto backup = integrator.lastBackup())
        out << "backup: " << *backup << '\n';
    int code = 0;
    if (status.error) {
        out << "error: " << *status.error << '\n';
        code = 1;
    }
    out.flush();
    return code;
}

} // namespace tt
