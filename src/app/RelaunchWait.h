#pragma once

#include <QtGlobal>

namespace tt {

class DataFolderLock;

// What waiting for a previous instance looks at; a double stands in for it in tests.
class PreviousInstance
{
public:
    virtual ~PreviousInstance() = default;
    // False once `pid` has ended (gone, or a zombie nobody has reaped yet).
    virtual bool isRunning(qint64 pid) = 0;
    // Takes the data folder's lock when it is free.
    virtual bool tryTakeLock() = 0;
    virtual void pause(int milliseconds) = 0;
    virtual qint64 elapsedMs() const = 0;
};

enum class RelaunchWait { lockTaken, timedOut };

// A relaunched instance (a language change restarts the program) waits until the instance that
// started it has ended and has let go of the data folder, so it does not hand over to a process
// that is about to exit. Bounded by `limitMs`; after that the ordinary single-instance check runs.
RelaunchWait waitForPreviousInstance(qint64 pid, PreviousInstance &previous, int limitMs = 10000, int pollMs = 50);

// The real process table and the real lock.
class LivePreviousInstance : public PreviousInstance
{
public:
    explicit LivePreviousInstance(DataFolderLock &lock);
    bool isRunning(qint64 pid) override;
    bool tryTakeLock() override;
    void pause(int milliseconds) override;
    qint64 elapsedMs() const override;

private:
    DataFolderLock &m_lock;
    qint64 m_startMs;
};

// True while `pid` names a process that has not ended (zombies count as ended).
bool processIsRunning(qint64 pid);

} // namespace tt
