#include "core/Relaunch.h"

#include <QCoreApplication>
#include <QProcess>

namespace tt {

RelaunchCommand relaunchCommand(const QString &program, const QStringList &argv, qint64 pid)
{
    static const QStringList withValue{QStringLiteral("--data-dir"), QStringLiteral("--port"),
                                       QStringLiteral("--preferred-port"), QStringLiteral("--lock-ttl")};
    RelaunchCommand command;
    command.program = program;
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString &arg = argv[i];
        if (withValue.contains(arg)) {
            if (i + 1 >= argv.size())
                break; // a trailing option without its value is ignored, as at launch
            command.arguments << arg << argv[i + 1];
            ++i;
        } else if (arg == u"--no-notify") {
            command.arguments << arg;
        } else if (arg == waitForPidOption) {
            ++i; // an earlier relaunch's wait is over
        }
    }
    command.arguments << waitForPidOption << QString::number(pid);
    return command;
}

namespace {

class ProcessRelauncher final : public Relauncher
{
public:
    bool startDetached(const RelaunchCommand &command) override
    {
        return QProcess::startDetached(command.program, command.arguments);
    }
    void quit() override { QCoreApplication::quit(); }
};

Relauncher *g_current = nullptr;

} // namespace

Relauncher &Relauncher::current()
{
    static ProcessRelauncher real;
    return g_current ? *g_current : real;
}

void Relauncher::setCurrent(Relauncher *relauncher)
{
    g_current = relauncher;
}

} // namespace tt
