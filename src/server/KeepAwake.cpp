#include "server/KeepAwake.h"

#include "core/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

namespace tt {

namespace {
constexpr int kInhibitTimeoutMs = 3000; // logind answers at once
}

LogindInhibitor::LogindInhibitor() : m_bus(QDBusConnection::systemBus())
{
}

LogindInhibitor::LogindInhibitor(QDBusConnection bus) : m_bus(std::move(bus))
{
}

namespace {

PowerInhibitor::Result resultOf(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {-1, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
    const QList<QVariant> arguments = reply.arguments();
    if (arguments.isEmpty() || !arguments.first().canConvert<QDBusUnixFileDescriptor>())
        return {-1, QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature: Inhibit returned no file descriptor")};
    const auto handle = arguments.first().value<QDBusUnixFileDescriptor>();
    // The reply's descriptor closes with the message; keep a copy of our own.
    const int fd = handle.isValid() ? ::fcntl(handle.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return {-1, QStringLiteral("org.freedesktop.DBus.Error.Failed: Inhibit returned no usable file descriptor")};
    return {fd, {}};
}

} // namespace

QDBusMessage LogindInhibitor::inhibitCall(const QString &why) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("TaviTrelvo") << why << QStringLiteral("block");
    return call;
}

PowerInhibitor::Result LogindInhibitor::inhibit(const QString &why)
{
    return resultOf(m_bus.call(inhibitCall(why), QDBus::Block, kInhibitTimeoutMs));
}

void LogindInhibitor::inhibitAsync(const QString &why, Done done)
{
    // Without a bus Qt sends nothing, and a watcher of that call never finishes: answer with the
    // connection's own error, so the caller can try again on its next change.
    if (!m_bus.isConnected()) {
        const QDBusError error = m_bus.lastError();
        done({-1, error.isValid() ? error.name() + QStringLiteral(": ") + error.message()
                                  : QStringLiteral("org.freedesktop.DBus.Error.Disconnected: no system bus")});
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibitCall(why), kInhibitTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [done = std::move(done)](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         done(resultOf(call->reply()));
                     });
}

void LogindInhibitor::release(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

KeepAwake::KeepAwake(std::shared_ptr<PowerInhibitor> inhibitor, QObject *parent)
    : QObject(parent), m_inhibitor(inhibitor ? std::move(inhibitor) : std::make_shared<LogindInhibitor>())
{
}

void KeepAwake::set(bool on, const QString &reason)
{
    m_wanted = on;
    if (on == m_active || m_pending)
        return; // held, or the pending answer is handled as it comes
    if (!on) {
        m_inhibitor->release(m_fd);
        m_fd = -1;
        m_active = false;
        Log::info(QStringLiteral("KEEP-AWAKE off"));
        emit activeChanged(false);
        return;
    }
    m_pending = true;
    // The answer may come later, when this object is gone: a descriptor is then let go at once.
    m_inhibitor->inhibitAsync(reason, [self = QPointer<KeepAwake>(this), inhibitor = m_inhibitor,
                                       reason](const PowerInhibitor::Result &result) {
        if (self)
            self->answered(result, reason);
        else if (result.fd >= 0)
            inhibitor->release(result.fd);
    });
}

void KeepAwake::answered(const PowerInhibitor::Result &result, const QString &reason)
{
    m_pending = false;
    if (result.fd < 0) {
        // Nothing changes, so the next call tries again; a bus that stays away is logged once.
        if (!m_failing)
            Log::info(QStringLiteral("KEEP-AWAKE failed: ") + result.error);
        m_failing = true;
        return;
    }
    m_failing = false;
    if (!m_wanted) {
        m_inhibitor->release(result.fd); // turned off while the call was on its way
        return;
    }
    m_fd = result.fd;
    m_active = true;
    Log::info(QStringLiteral("KEEP-AWAKE on (") + reason + u')');
    emit activeChanged(true);
}

} // namespace tt
