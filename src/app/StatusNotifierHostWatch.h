#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace tt {

// Whether a StatusNotifierItem host (a panel that shows tray items over D-Bus) is on the session
// bus, and when one appears. Qt decides once, at the first tray icon it makes, whether it uses
// such a host, and remembers that answer for the life of the process: the tray icon is therefore
// made only once this says a host (or an XEmbed tray) is there.
class StatusNotifierHostWatch : public QObject
{
    Q_OBJECT
public:
    explicit StatusNotifierHostWatch(QObject *parent = nullptr);

    // Asks the bus now: a watcher that says a host is registered with it.
    bool hostPresent() const;

signals:
    // A watcher with a host came onto the bus (or its host registered with it later).
    void hostAppeared();

private:
    void watcherChanged();

    QDBusServiceWatcher *m_watcher;
};

} // namespace tt
