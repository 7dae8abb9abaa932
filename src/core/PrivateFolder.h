#pragma once

#include <QString>

namespace tt {

// Creates `path` and its missing parents (new folders mode 0700, less the umask), then makes
// the folder itself owner-only also when it existed with wider permissions, as long as it is
// ours and not a shared folder (sticky, like /tmp). Returns 0 or the errno of the failing step.
int makePrivateFolder(const QString &path);

// Whether `path` is a folder only this user can reach: a directory (not a link to one) of this
// user with no access at all for its group or others.
bool isPrivateFolder(const QString &path);

} // namespace tt
