#include "agents/ScriptInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tt {

namespace {

constexpr QFileDevice::Permissions kScriptMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// Writes `bytes` to `destination` through a temporary file in the same folder that is already
// executable when it is renamed into place, so an agent never runs a half-written script.
std::optional<QString> writeAtomically(const QString &destination, const QByteArray &bytes)
{
    QTemporaryFile temp(destination + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return temp.errorString();
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return temp.errorString();
    if (!temp.setPermissions(kScriptMode))
        return temp.errorString();
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    temp.setAutoRemove(false); // renamed away; nothing left to remove
    return std::nullopt;
}

std::optional<QString> installOne(const QString &source, const QString &destination)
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
        if (auto error = writeAtomically(destination, bytes))
            return error;
    }
    QFile target(destination);
    if (!target.setPermissions(kScriptMode))
        return target.errorString();
    return std::nullopt;
}

} // namespace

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
    return install(folder, defaultSourceFolders());
}

ScriptInstaller::Installed ScriptInstaller::install(const QString &folder, const QStringList &sourceFolders)
{
    QDir().mkpath(folder); // a failure shows up in the copy steps
    QStringList problems;
    for (const QString &name : {hookProgramName, hookName, mcpName}) {
        const auto source = locate(name, sourceFolders);
        if (!source) {
            problems << name + QStringLiteral(" not found in app resources");
            continue;
        }
        if (auto error = installOne(*source, folder + QLatin1Char('/') + name))
            problems << name + QStringLiteral(": ") + *error;
    }
    Installed result;
    result.hook = folder + QLatin1Char('/') + hookName;
    result.mcp = folder + QLatin1Char('/') + mcpName;
    if (!problems.isEmpty())
        result.error = problems.join(QStringLiteral("; "));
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
