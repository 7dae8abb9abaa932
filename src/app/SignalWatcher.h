#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace tt {

// Turns signals (SIGINT, SIGTERM, SIGHUP) into a Qt signal on the main thread: the handler only writes the signal
// number to a pipe, which the event loop watches.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(const std::vector<int> &signalNumbers, QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void drain();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tt
