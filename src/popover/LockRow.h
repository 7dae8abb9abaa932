#pragma once

#include "core/FileLock.h"
#include "widgets/RoundedPanel.h"

#include <QDateTime>

class QLabel;

namespace tt {

class AgentBadge;
class ElidedLabel;
class ThinProgressBar;

// One held lock: file name, folder, a bar that empties towards the lock's expiry, the holder and
// the seconds left until it releases itself.
class LockRow : public RoundedPanel
{
    Q_OBJECT
public:
    LockRow(const FileLock &lock, const QDateTime &now, QWidget *parent = nullptr);
    void setLock(const FileLock &lock);
    void setNow(const QDateTime &now);
    const FileLock &lock() const { return m_lock; }

    QString fileText() const;
    QString folderText() const;
    QString agentText() const;
    QString releaseText() const;
    double barFraction() const;

    // Seconds until the lock expires at `now` (0 once due), and the lock's lifetime (at least 1).
    static double remainingSeconds(const FileLock &lock, const QDateTime &now);
    static double totalSeconds(const FileLock &lock);

private:
    void showLock();
    void showTime();

    FileLock m_lock;
    QDateTime m_now;
    ElidedLabel *m_file;
    ElidedLabel *m_folder;
    ThinProgressBar *m_bar;
    AgentBadge *m_agent;
    QLabel *m_release;
};

} // namespace tt
