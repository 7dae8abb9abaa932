#include "widgets/FileManager.h"

#include "core/Log.h"
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tt {

namespace {

// The last line a failed xdg-open printed ("no method available for opening …"), else why it
// failed.
QString whyOpenFailed(QProcess &process)
{
    const QStringList lines = QString::fromLocal8Bit(process.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("xdg-open could not be started");
    return QStringLiteral("xdg-open exited with status %1").arg(process.exitCode());
}

// Opens a folder with xdg-open. Its output, and that of what it runs, is kept off our standard
// error (one log line per event); a failure is logged as one line.
void openExistingFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Owned by the application, so that an opener still running at exit goes with it.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const auto finish = [process, folder](bool failed) {
        if (failed)
            Log::info(QStringLiteral("FILE-MANAGER cannot open ") + folder + QStringLiteral(": ") +
                      whyOpenFailed(*process));
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int status, QProcess::ExitStatus how) {
        finish(how != QProcess::NormalExit || status != 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(true);
    });
    process->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString()});
}

// The freedesktop file manager interface over the session bus; when no file manager answers it
// (none installed, or no session bus), the file's folder opens instead.
class DesktopFileManager final : public FileManager
{
public:
    void reveal(const QString &path) override
    {
        const QString folder = QFileInfo(path).absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openExistingFolder(folder);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher *finished) {
            if (finished->isError())
                openExistingFolder(folder);
            finished->deleteLater();
        });
    }

    void openFolder(const QString &path) override { openExistingFolder(path); }
};

FileManager *& override()
{
    static FileManager *fileManager = nullptr;
    return fileManager;
}

} // namespace

FileManager &FileManager::current()
{
    static DesktopFileManager desktop;
    return override() ? *override() : desktop;
}

void FileManager::setCurrent(FileManager *fileManager)
{
    override() = fileManager;
}

} // namespace tt
