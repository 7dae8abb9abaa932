#include "core/Relaunch.h"

#include "core/LaunchOptions.h"

#include <QCoreApplication>
#include <QProcess>

namespace tt {

RelaunchCommand relaunchCommand(const QString &program, const QStringList &argv, qint64 pid)
{
    // An earlier relaunch's --wait-for-pid is not among them: that wait is over.
    return {program, LaunchOptions::recognisedArguments(argv) + QStringList{waitForPidOption, QString::number(pid)}};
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
