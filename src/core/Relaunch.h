#pragma once

#include <QString>
#include <QStringList>

namespace tt {

// What restarts the program (after a language change). The new process gets the old one's pid
// after --wait-for-pid and waits (bounded) until that process has ended before it starts.
struct RelaunchCommand {
    QString program;
    QStringList arguments;
    bool operator==(const RelaunchCommand &other) const = default;
};

inline const QString waitForPidOption = QStringLiteral("--wait-for-pid");

// Our own program path with the launch options of `argv` that LaunchOptions::parse() reads
// (argv[0] is skipped), each with its value; then --wait-for-pid and `pid`. Everything else (the
// demo and window options) is left behind.
RelaunchCommand relaunchCommand(const QString &program, const QStringList &argv, qint64 pid);

// Starts processes and ends this one; a double in tests. AppLanguage::applyAndRelaunch() uses
// it with relaunchCommand() for this process.
class Relauncher
{
public:
    virtual ~Relauncher() = default;
    virtual bool startDetached(const RelaunchCommand &command) = 0;
    virtual void quit() = 0;

    static Relauncher &current();
    // Null restores the real one. The caller keeps ownership.
    static void setCurrent(Relauncher *relauncher);
};

} // namespace tt
