#include "core/FreeSpace.h"

#include <sys/statvfs.h>

namespace tt {

namespace {

class SystemFreeSpace final : public FreeSpace
{
public:
    std::optional<qint64> availableBytes(int fd) const override
    {
        struct statvfs space {
        };
        if (::fstatvfs(fd, &space) != 0)
            return std::nullopt;
        return qint64(space.f_bavail) * qint64(space.f_frsize);
    }
};

} // namespace

const FreeSpace &FreeSpace::system()
{
    static const SystemFreeSpace instance;
    return instance;
}

} // namespace tt
