#pragma once

#include "core/FreeSpace.h"

#include <QString>

#include <sys/types.h>

#include <mutex>
#include <unordered_map>

namespace tt {

// The free space byte copies must leave on a file system. What copies still in flight will take
// counts as taken already, so two copies started together cannot both pass a floor that only
// one of them fits above. Safe to use from any thread.
class CopyFloor
{
public:
    explicit CopyFloor(qint64 keepFree, const FreeSpace &space = FreeSpace::system());
    CopyFloor(const CopyFloor &) = delete;
    CopyFloor &operator=(const CopyFloor &) = delete;

    // The room one copy has yet to take: shrinks as the copy writes, and is given back in full
    // when it goes. It must not outlive its floor.
    class Reservation
    {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        Reservation(const Reservation &) = delete;
        Reservation &operator=(const Reservation &) = delete;
        ~Reservation();

        // `bytes` more of the copy were written (and so count in the file system's own figure).
        void written(qint64 bytes);

    private:
        friend class CopyFloor;
        void release();

        CopyFloor *m_floor = nullptr;
        dev_t m_device = 0;
        qint64 m_bytes = 0;
    };

    // Room for a copy of `bytes` into the file system of the open destination `fd`. Throws a
    // FileError (ENOSPC, on `path`) when less than the floor would stay free after the copies in
    // flight and this one. A file system whose free room cannot be told is never refused.
    Reservation reserve(int fd, const QString &path, qint64 bytes);

    qint64 keepFree() const { return m_keepFree; }
    // What copies in flight to the file system of `fd` have yet to take.
    qint64 inFlight(int fd) const;

private:
    void giveBack(dev_t device, qint64 bytes);

    const qint64 m_keepFree;
    const FreeSpace &m_space;
    mutable std::mutex m_mutex;
    std::unordered_map<dev_t, qint64> m_reserved; // per file system
};

} // namespace tt
