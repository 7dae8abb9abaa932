#include "app/StatusNotifierHostWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tt {

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A panel answers at once; one that hangs must not hold up the start for long.
constexpr int kAskTimeoutMs = 1000;
} // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QObject *parent)
    : QObject(parent), m_watcher(new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForRegistration, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHostWatch::watcherChanged);
    // The watcher's own process may register its host a moment after the watcher's name.
    QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                                          QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(watcherChanged()));
}

bool StatusNotifierHostWatch::hostPresent() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService).value())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kAskTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void StatusNotifierHostWatch::watcherChanged()
{
    if (hostPresent())
        emit hostAppeared();
}

} // namespace tt
