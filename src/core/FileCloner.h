#pragma once

#include "core/CopyFloor.h"
#include "core/FileError.h"

#include <QString>

#include <sys/stat.h>

namespace tt {

namespace FileCloner {

// Copies `from` to a new file `to`: a reflink clone (FICLONE) where the file system can share
// the blocks, else a byte copy of the size the source had when it was opened, holes kept. The
// copy gets the source's permission bits without set-user-id and set-group-id: it belongs to
// whoever made it, and such a bit would lend that user's rights to the program. The destination
// is created exclusively: an existing one throws EEXIST and nothing is copied. Returns true only
// for a real clone. Throws FileError on failure, leaving no partial destination behind.
bool cloneOrCopy(const QString &from, const QString &to);

// The same for a regular file the caller has opened for reading and examined with fstat. With a
// `floor`, a byte copy that would leave less free space than it keeps, counting the copies in
// flight to the same file system, is refused with ENOSPC before anything is written (a clone
// needs no room and is never refused); the copy counts as in flight until it returns.
bool cloneOrCopyOpened(int fd, const struct stat &info, const QString &from, const QString &to,
                       CopyFloor *floor = nullptr);

// Makes every byte copy in progress, and every later one, stop at its next block with ECANCELED
// (removing its partial destination): the process is ending.
void stopCopies();
// Undoes stopCopies(); for tests.
void allowCopies();

} // namespace FileCloner

} // namespace tt
