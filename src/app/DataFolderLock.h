#pragma once

#include "core/UniqueFd.h"

#include <QString>

namespace tt {

// One server per data folder: an exclusive lock on "instance.lock" in the folder, held by an open
// file description for as long as this object lives (the kernel drops it when the process ends,
// also after a kill -9). The holder's pid is written into the file so a second start can say who
// holds it.
class DataFolderLock
{
public:
    enum class Result { acquired, heldElsewhere, failed };

    explicit DataFolderLock(QString dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Creates the folder (mode 0700) when it is missing, then tries once without waiting.
    Result tryAcquire();
    bool held() const { return m_fd.isOpen(); }
    // After heldElsewhere: the pid the holder wrote, 0 when it has not written it yet.
    qint64 holderPid() const { return m_holderPid; }
    // After failed: why.
    QString error() const { return m_error; }

    QString dataDir() const { return m_dataDir; }
    static QString lockFilePath(const QString &dataDir);

private:
    QString m_dataDir;
    UniqueFd m_fd;
    qint64 m_holderPid = 0;
    QString m_error;
};

} // namespace tt
