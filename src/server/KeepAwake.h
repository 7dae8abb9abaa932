#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tt {

// Holds the machine awake: one held inhibition is one open file descriptor.
class PowerInhibitor
{
public:
    struct Result {
        int fd = -1;   // >= 0 while the inhibition is held; the caller owns it
        QString error; // when fd < 0: the D-Bus error name and message
    };
    using Done = std::function<void(const Result &)>;

    virtual ~PowerInhibitor() = default;
    // Asks and waits for the answer.
    virtual Result inhibit(const QString &why) = 0;
    // Asks without waiting: `done` runs once with the answer, on the caller's thread, possibly
    // before this returns. By default the answer of inhibit().
    virtual void inhibitAsync(const QString &why, Done done) { done(inhibit(why)); }
    virtual void release(int fd) = 0;
};

// systemd-logind's idle inhibitor: Inhibit("idle", "TaviTrelvo", why, "block") on the system bus.
// Closing the returned descriptor ends the inhibition.
class LogindInhibitor final : public PowerInhibitor
{
public:
    LogindInhibitor();
    explicit LogindInhibitor(QDBusConnection bus);
    Result inhibit(const QString &why) override;
    // The call goes out at once and is answered from the event loop, so a slow bus never holds
    // up the thread (the one that serves the lock server).
    void inhibitAsync(const QString &why, Done done) override;
    void release(int fd) override;

private:
    QDBusMessage inhibitCall(const QString &why) const;

    QDBusConnection m_bus;
};

// Keeps the machine from idle sleep while agents run. Main thread; never waits for the bus: the
// inhibition is held (isActive) once its answer has come. A failure is logged once per run of
// failures, however often it is tried again.
class KeepAwake : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)

public:
    // A null inhibitor means logind on the system bus.
    explicit KeepAwake(std::shared_ptr<PowerInhibitor> inhibitor = nullptr, QObject *parent = nullptr);
    // The inhibition is deliberately kept: the controller turns it off at shutdown.
    ~KeepAwake() override = default;

    // Nothing happens when `on` is what is held or asked for already; the reason of a held
    // inhibition stays. Turning it off while the answer is pending releases it as it comes.
    void set(bool on, const QString &reason);
    bool isActive() const { return m_active; }

signals:
    void activeChanged(bool active);

private:
    void answered(const PowerInhibitor::Result &result, const QString &reason);

    std::shared_ptr<PowerInhibitor> m_inhibitor;
    bool m_active = false;
    int m_fd = -1;
    bool m_pending = false; // an inhibit call awaits its answer
    bool m_wanted = false;  // what the last set() asked for
    bool m_failing = false; // the last answer was a failure, already logged
};

} // namespace tt
