#include "core/CopyFloor.h"

#include "core/FileError.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tt {

namespace {

std::optional<dev_t> deviceOf(int fd)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

} // namespace

CopyFloor::CopyFloor(qint64 keepFree, const FreeSpace &space) : m_keepFree(keepFree), m_space(space)
{
}

CopyFloor::Reservation CopyFloor::reserve(int fd, const QString &path, qint64 bytes)
{
    Reservation reservation;
    const auto device = deviceOf(fd);
    if (!device)
        return reservation;
    // Read under the lock: a copy that ends meanwhile must be in this figure or in the count.
    const std::lock_guard lock(m_mutex);
    const std::optional<qint64> available = m_space.availableBytes(fd);
    const auto found = m_reserved.find(*device);
    const qint64 reserved = found == m_reserved.end() ? 0 : found->second;
    if (available && *available - reserved - bytes < m_keepFree) {
        throw FileError(ENOSPC, path,
                        QStringLiteral("a copy would leave less than %1 bytes free (%2 bytes free, %3 bytes of other "
                                       "copies in progress)")
                            .arg(m_keepFree)
                            .arg(*available)
                            .arg(reserved));
    }
    m_reserved[*device] = reserved + bytes;
    reservation.m_floor = this;
    reservation.m_device = *device;
    reservation.m_bytes = bytes;
    return reservation;
}

qint64 CopyFloor::inFlight(int fd) const
{
    const auto device = deviceOf(fd);
    const std::lock_guard lock(m_mutex);
    const auto found = device ? m_reserved.find(*device) : m_reserved.end();
    return found == m_reserved.end() ? 0 : found->second;
}

void CopyFloor::giveBack(dev_t device, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_reserved.find(device);
    if (found == m_reserved.end())
        return;
    found->second -= bytes;
    if (found->second <= 0)
        m_reserved.erase(found);
}

CopyFloor::Reservation::Reservation(Reservation &&other) noexcept
    : m_floor(std::exchange(other.m_floor, nullptr)), m_device(other.m_device), m_bytes(std::exchange(other.m_bytes, 0))
{
}

CopyFloor::Reservation &CopyFloor::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        release();
        m_floor = std::exchange(other.m_floor, nullptr);
        m_device = other.m_device;
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

CopyFloor::Reservation::~Reservation()
{
    release();
}

void CopyFloor::Reservation::written(qint64 bytes)
{
    const qint64 part = std::min(bytes, m_bytes);
    if (m_floor && part > 0) {
        m_floor->giveBack(m_device, part);
        m_bytes -= part;
    }
}

void CopyFloor::Reservation::release()
{
    if (m_floor && m_bytes > 0)
        m_floor->giveBack(m_device, m_bytes);
    m_floor = nullptr;
    m_bytes = 0;
}

} // namespace tt
