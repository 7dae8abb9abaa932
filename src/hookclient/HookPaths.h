#pragma once

#include <functional>
#include <string>
#include <string_view>

// Path rules of the hook, the same as those of its Python fallback (posixpath), so both lock the
// same files in the same order.
namespace tt::hook {

// "~" and "~/..." become the home folder ($HOME, else the password database), "~name/..." that
// user's home folder; an unknown user or anything else is left as it is.
std::string expandUser(std::string_view path);

// `tail` appended to `head` with one "/" between them; an absolute `tail` replaces `head`.
std::string joinPath(std::string_view head, std::string_view tail);

// The process's working folder.
std::string currentFolder();

// The folder part: everything before the last "/", without trailing slashes.
std::string parentPath(std::string_view path);

// Called now and then during long work, so the caller can end it (by throwing).
using Pulse = std::function<void()>;

// The absolute path with every symbolic link resolved and "." and ".." taken out. Parts that do
// not exist are kept as written; a link loop leaves the rest of the path unresolved. Linear in the
// length of the path.
std::string resolvedPath(std::string_view path, const Pulse &pulse = {});

} // namespace tt::hook
