#include "agents/ScriptInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace tt {

namespace {

constexpr QFileDevice::Permissions kScriptMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

using Check = std::function<std::optional<QString>(const QString &path)>;

// Writes `bytes` to `destination` through a temporary file in the same folder that is already
// executable (and has passed `check`, when given) when it is renamed into place, so an agent
// never runs a half-written script.
std::optional<QString> writeAtomically(const QString &destination, const QByteArray &bytes, const Check &check = {})
{
    QTemporaryFile temp(destination + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return temp.errorString();
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return temp.errorString();
    if (!temp.setPermissions(kScriptMode))
        return temp.errorString();
    temp.close();
    if (check) {
        // A file still open for writing cannot be run ("text file busy"), and QTemporaryFile keeps
        // its descriptor: the check runs a closed copy of its own.
        const QString checked = temp.fileName() + QStringLiteral(".check");
        if (!QFile::copy(temp.fileName(), checked))
            return QStringLiteral("cannot write ") + checked;
        auto problem = check(checked);
        if (!problem &&
            std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(destination).constData()) != 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(checked);
        return problem;
    }
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    temp.setAutoRemove(false); // renamed away; nothing left to remove
    return std::nullopt;
}

std::optional<QString> installOne(const QString &source, const QString &destination, const Check &check = {})
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return in.errorString();

    QFile existing(destination);
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    existing.close();
    if (!same) {
        if (auto error = writeAtomically(destination, bytes, check))
            return error;
    }
    QFile target(destination);
    if (!target.setPermissions(kScriptMode))
        return target.errorString();
    return std::nullopt;
}

// A client built for another system must not take the place of the Python program: run without
// arguments, the client names its usage and exits 2.
std::optional<QString> clientRuns(const QString &path)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    // Another thread of this process that forks while the copy is still open for writing holds
    // it open until its child execs, and the start fails with "text file busy": try again then.
    for (int attempt = 0; attempt < 20; ++attempt) {
        probe.start(path, {});
        if (probe.waitForStarted(10000) || probe.error() != QProcess::FailedToStart ||
            !probe.errorString().contains(QString::fromLocal8Bit(std::strerror(ETXTBSY))))
            break;
        QThread::msleep(5);
    }
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(1000);
        return QStringLiteral("does not run here (") + probe.errorString() + u')';
    }
    const QByteArray err = probe.readAllStandardError();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 2 || !err.contains("usage:"))
        return QStringLiteral("does not run here (exit ") + QString::number(probe.exitCode()) + u' ' +
               QString::fromLocal8Bit(err.trimmed()) + u')';
    return std::nullopt;
}

// Installs the first executable candidate, or takes away an installed client when there is
// none (or it does not run here): one that can no longer be kept up to date must not stay in
// front of the Python program.
std::optional<QString> installClient(const QStringList &candidates, const QString &destination)
{
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isFile() || !info.isExecutable())
            continue;
        auto error = installOne(candidate, destination, clientRuns);
        if (error && QFileInfo::exists(destination))
            QFile::remove(destination);
        return error;
    }
    if (QFileInfo::exists(destination) && !QFile::remove(destination))
        return QStringLiteral("cannot remove the old copy");
    return std::nullopt;
}

} // namespace

QString ScriptInstaller::Installed::openCodePlugin() const
{
    return QFileInfo(hook).path() + QLatin1Char('/') + openCodePluginName;
}

QStringList ScriptInstaller::hookClientCandidates()
{
    QStringList candidates;
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') : QString();
    if (!programFolder.isEmpty())
        candidates << programFolder + hookClientName;
    candidates << QStringLiteral(TT_BUILT_HOOK_CLIENT);
    if (!programFolder.isEmpty())
        candidates << QDir::cleanPath(programFolder + QStringLiteral(TT_INSTALLED_HOOK_CLIENT));
    return candidates;
}

QStringList ScriptInstaller::defaultSourceFolders()
{
    return {QStringLiteral(":/scripts"), QStringLiteral(TT_SOURCE_SCRIPTS_DIR)};
}

std::optional<QString> ScriptInstaller::locate(const QString &name)
{
    return locate(name, defaultSourceFolders());
}

std::optional<QString> ScriptInstaller::locate(const QString &name, const QStringList &sourceFolders)
{
    for (const QString &folder : sourceFolders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return std::nullopt;
}

ScriptInstaller::Installed ScriptInstaller::install(const QString &folder)
{
    return install(folder, defaultSourceFolders(), hookClientCandidates());
}

ScriptInstaller::Installed ScriptInstaller::install(const QString &folder, const QStringList &sourceFolders)
{
    QStringList clients;
    for (const QString &source : sourceFolders)
        clients << source + QLatin1Char('/') + hookClientName;
    return install(folder, sourceFolders, clients);
}

ScriptInstaller::Installed ScriptInstaller::install(const QString &folder, const QStringList &sourceFolders,
                                                    const QStringList &clientCandidates)
{
    QDir().mkpath(folder); // a failure shows up in the copy steps
    QStringList problems;
    if (auto error = installClient(clientCandidates, folder + QLatin1Char('/') + hookClientName))
        problems << hookClientName + QStringLiteral(": ") + *error;
    for (const QString &name : {hookProgramName, hookName, mcpName, openCodePluginName}) {
        const auto source = locate(name, sourceFolders);
        if (!source) {
            problems << name + QStringLiteral(" not found in app resources");
            continue;
        }
        if (auto error = installOne(*source, folder + QLatin1Char('/') + name))
            problems << name + QStringLiteral(": ") + *error;
    }
    Installed result = locations(folder);
    if (!problems.isEmpty())
        result.error = problems.join(QStringLiteral("; "));
    return result;
}

QFuture<ScriptInstaller::Installed> ScriptInstaller::installInBackground(const QString &folder)
{
    return QtConcurrent::run([folder] { return install(folder); });
}

ScriptInstaller::Installed ScriptInstaller::locations(const QString &folder)
{
    Installed result;
    result.hook = folder + QLatin1Char('/') + hookName;
    result.mcp = folder + QLatin1Char('/') + mcpName;
    return result;
}

QStringList ScriptInstaller::pythonCandidates()
{
    return {QStringLiteral("/home/linuxbrew/.linuxbrew/bin/python3"), QStringLiteral("/usr/local/bin/python3"),
            QStringLiteral("/usr/bin/python3")};
}

QString ScriptInstaller::pythonInterpreter()
{
    return pythonInterpreter(pythonCandidates());
}

QString ScriptInstaller::pythonInterpreter(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return QStringLiteral("/usr/bin/python3");
}

} // namespace tt
