#pragma once

#include <QString>

namespace tt {

// How the desktop shows a file path in parts. Trailing slashes are ignored.

// The last component of a path ("/a/b/c.txt" gives "c.txt"; "/" and "" stay as they are).
QString lastPathComponent(const QString &path);
// The path without its last component ("/a/b/c.txt" gives "/a/b", "/a" gives "/", "a" gives "").
QString parentPath(const QString &path);

} // namespace tt
