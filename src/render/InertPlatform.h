#pragma once

#include "agents/ProcSource.h"
#include "server/AppModel.h"
#include "server/KeepAwake.h"
#include "server/Notifier.h"

#include <atomic>
#include <memory>

namespace tt::UIRender {

// Stands in for logind while a render runs: an inhibition is a descriptor of /dev/null, so the
// views show keep-awake as on without the machine being held awake.
class InertInhibitor final : public PowerInhibitor
{
public:
    Result inhibit(const QString &why) override;
    void release(int fd) override;
    int inhibitions() const { return m_inhibitions; }

private:
    int m_inhibitions = 0;
};

// Takes notifications and helper programs and does nothing with them.
class SilentNotifications final : public NotificationSink
{
public:
    bool hasService() override { return true; }
    void notify(const QString &, const QString &) override { ++m_posted; }
    void launch(const QString &, const QStringList &) override { ++m_posted; }
    int posted() const { return m_posted; }

private:
    int m_posted = 0;
};

// A process table with nothing in it that never sends a signal: the demo's agents are made up,
// and their pids may belong to real processes of this machine.
class NoProcesses final : public ProcSource
{
public:
    explicit NoProcesses(const QString &emptyFolder);
    bool signalIfSame(std::int32_t pid, int signo, std::optional<qint64> startedAt,
                      const QString &executable) const override;
    int signalAttempts() const { return m_signalAttempts.load(); }

private:
    mutable std::atomic<int> m_signalAttempts = 0;
};

// The platform of a render's controller: nothing of it reaches the desktop or other processes.
// `root` is the render's own folder (its process table is an empty folder there).
AppModel::Platform inertPlatform(const QString &root);

} // namespace tt::UIRender
