#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <QList>
#include <QPair>

#include <functional>
#include <memory>

namespace tt {

// Where notifications go: the desktop's notification service over D-Bus, or a helper program.
class NotificationSink
{
public:
    virtual ~NotificationSink() = default;
    // True when a notification service answers on the session bus.
    virtual bool hasService() = 0;
    // The same without waiting: `done` runs once with the answer, on the caller's thread,
    // possibly before this returns. By default the answer of hasService().
    virtual void probeService(std::function<void(bool)> done) { done(hasService()); }
    // org.freedesktop.Notifications.Notify; does not wait for the answer.
    virtual void notify(const QString &title, const QString &body) = 0;
    // Starts a program directly (no shell) without waiting, its output discarded; a failed start
    // is ignored.
    virtual void launch(const QString &program, const QStringList &arguments) = 0;
};

// The freedesktop notification service on the session bus, and QProcess for helper programs.
class FreedesktopNotifications final : public NotificationSink
{
public:
    FreedesktopNotifications();
    explicit FreedesktopNotifications(QDBusConnection bus);
    bool hasService() override;
    // Answered from the event loop; a bus that does not answer counts as no service.
    void probeService(std::function<void(bool)> done) override;
    void notify(const QString &title, const QString &body) override;
    void launch(const QString &program, const QStringList &arguments) override;

private:
    QDBusConnection m_bus;
};

// Posts user notifications (the trelvo deployed, a rewind failed). Never fails visibly and never
// waits for the desktop: whether a notification service exists is asked at construction without
// waiting, and what is posted before the answer is sent once it has come.
class Notifier
{
public:
    // A null sink means the session bus and notify-send. With `enabled` false nothing is asked
    // of the desktop, not even whether a notification service exists.
    explicit Notifier(bool enabled, std::shared_ptr<NotificationSink> sink = nullptr);

    void post(const QString &title, const QString &body);

    bool enabled() const { return m_enabled; }
    // A notification service answered the probe; otherwise notify-send is used. False while the
    // answer is pending.
    bool bundled() const { return m_state->bundled; }
    // The probe has been answered (always true when disabled).
    bool probed() const { return !m_enabled || m_state->probed; }

    // notify-send's arguments; "--" keeps a title or body starting with "-" from being read as
    // an option.
    static QStringList notifySendArguments(const QString &title, const QString &body);

private:
    struct State {
        std::shared_ptr<NotificationSink> sink;
        bool probed = false;
        bool bundled = false;
        QList<QPair<QString, QString>> waiting; // posted before the probe's answer
        void send(const QString &title, const QString &body);
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_enabled;
};

} // namespace tt
