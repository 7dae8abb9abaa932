#include "widgets/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tt {

namespace {

void openExistingFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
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
