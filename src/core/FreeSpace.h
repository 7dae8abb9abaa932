#pragma once

#include <QtGlobal>

#include <optional>

namespace tt {

// Where the free room of a file system is read: the system's own figure, or a disk of any size
// in tests.
class FreeSpace
{
public:
    virtual ~FreeSpace() = default;
    // Bytes an unprivileged writer can still take on the file system of the open file `fd`; none
    // when it cannot be told. Called from any thread.
    virtual std::optional<qint64> availableBytes(int fd) const = 0;

    // fstatvfs(2).
    static const FreeSpace &system();
};

} // namespace tt
