#include "server/Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QVariantMap>

namespace tt {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kProbeTimeoutMs = 1000; // the check runs once at start
constexpr uchar kCriticalUrgency = 2;
} // namespace

FreedesktopNotifications::FreedesktopNotifications() : m_bus(QDBusConnection::sessionBus())
{
}

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus) : m_bus(std::move(bus))
{
}

bool FreedesktopNotifications::hasService()
{
    if (!m_bus.isConnected())
        return false;
    // Asking the service itself also starts a bus-activated one.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    return m_bus.call(call, QDBus::Block, kProbeTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void FreedesktopNotifications::probeService(std::function<void(bool)> done)
{
    if (!m_bus.isConnected())
        return done(false);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kProbeTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [done = std::move(done)](QDBusPendingCallWatcher *answer) {
                         answer->deleteLater();
                         done(!answer->isError());
                     });
}

void FreedesktopNotifications::notify(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(kCriticalUrgency)},
        {QStringLiteral("sound-name"), QStringLiteral("dialog-warning")},
    };
    call << QStringLiteral("TaviTrelvo") << uint(0) << QString() << title << body << QStringList() << hints << int(-1);
    m_bus.send(call); // the answer (the notification id) is of no use
}

void FreedesktopNotifications::launch(const QString &program, const QStringList &arguments)
{
    // Its complaints (no notification daemon, no bus) would reach our standard error as raw
    // lines among the log's; a notification that cannot be shown is not reported.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

Notifier::Notifier(bool enabled, std::shared_ptr<NotificationSink> sink) : m_enabled(enabled)
{
    if (!m_enabled)
        return; // not even a bus connection
    m_state->sink = sink ? std::move(sink) : std::make_shared<FreedesktopNotifications>();
    m_state->sink->probeService([weak = std::weak_ptr<State>(m_state)](bool found) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        state->probed = true;
        state->bundled = found;
        for (const auto &[title, body] : std::exchange(state->waiting, {}))
            state->send(title, body);
    });
}

void Notifier::post(const QString &title, const QString &body)
{
    if (!m_enabled)
        return;
    if (!m_state->probed) {
        m_state->waiting.append({title, body});
        return;
    }
    m_state->send(title, body);
}

void Notifier::State::send(const QString &title, const QString &body)
{
    if (bundled)
        sink->notify(title, body);
    else
        sink->launch(QStringLiteral("notify-send"), notifySendArguments(title, body));
}

QStringList Notifier::notifySendArguments(const QString &title, const QString &body)
{
    return {QStringLiteral("--app-name=TaviTrelvo"),
            QStringLiteral("--urgency=critical"),
            QStringLiteral("--hint=string:sound-name:dialog-warning"),
            QStringLiteral("--"),
            title,
            body};
}

} // namespace tt
