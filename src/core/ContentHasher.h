#pragma once

#include <QString>

#include <sys/stat.h>

namespace tt {

// Turns a file's current content into a short text the loop detector compares for equality.
// Files that cannot or should not be hashed get a marker that is new on every call, so they
// never look unchanged; only a missing path always gives the same text.
namespace ContentHasher {

// What hash() gives for a path that cannot be examined.
inline constexpr char absent[] = "absent";

// Files above this size are never read.
inline constexpr qint64 maxHashedSize = 33554432; // 32 MiB

// "absent" when the path cannot be examined (links followed); "special-<UUID>" for anything
// but a regular file (never opened, so a FIFO cannot block); "large-<UUID>" above
// maxHashedSize; "unreadable-<UUID>" when the content cannot be read; else the SHA-256 as 64
// lower-case hex digits. Never throws; safe on any thread; blocks on file I/O, so call it off
// the main thread.
QString hash(const QString &path);
// The same for a file already open for reading, whose fstat gave `info`: read from its start,
// the file position left alone.
QString hashOpened(int fd, const struct stat &info);

} // namespace ContentHasher

} // namespace tt
