#pragma once

#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FileManager.h"

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tt::test {

// Test doubles for what a desktop controller reaches outside the process. Header-only so the
// benchmarks can use them without the GoogleTest support library.

class RecordingClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override { texts << text; }
    QStringList texts;
};

class RecordingFileManager final : public FileManager
{
public:
    void reveal(const QString &path) override { revealed << path; }
    void openFolder(const QString &path) override { opened << path; }
    QStringList revealed;
    QStringList opened;
};

// Hands out a real descriptor (of /dev/null) so the keep-awake bookkeeping runs as it does
// with logind, without asking logind.
class NoPower final : public PowerInhibitor
{
public:
    Result inhibit(const QString &) override { return {::open("/dev/null", O_RDONLY | O_CLOEXEC), {}}; }
    void release(int fd) override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

class SilentNotifications final : public NotificationSink
{
public:
    bool hasService() override { return false; }
    void notify(const QString &, const QString &) override {}
    void launch(const QString &, const QStringList &) override {}
};

// A controller's platform on `clock`, reading processes from the made-up /proc at `procRoot`,
// with no D-Bus behind keep-awake or notifications.
inline AppModel::Platform fakeDesktopPlatform(Clock &clock, const QString &procRoot)
{
    AppModel::Platform platform;
    platform.clock = &clock;
    platform.processes = std::make_shared<const ProcSource>(procRoot);
    platform.power = std::make_shared<NoPower>();
    platform.notifications = std::make_shared<SilentNotifications>();
    return platform;
}

} // namespace tt::test
