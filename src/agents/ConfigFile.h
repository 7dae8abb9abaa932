#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// File operations for agents' configuration files, which must never be lost or left
// half-written. Failures throw IntegrationError (fileSystem) with the system's reason.
namespace tt::ConfigFile {

// Whether something exists at `path`, following symbolic links (a dangling link is missing).
bool exists(const QString &path);

// The whole content of the regular file at `path`. Anything else (a folder, a named pipe, a
// device) is refused without waiting on it: opening a pipe for reading would block until some
// writer came. Throws IntegrationError naming `shownPath`.
QByteArray readRegularFile(const QString &path, const QString &shownPath);

// The file a write through `path` replaces: symbolic links followed the way the kernel follows
// them (a relative link is read against the real folder that holds it), so a dotfile manager's
// link stays a link and the file behind it is the one edited. Throws IntegrationError when
// `path` is a link that leads nowhere (dangling, or a loop of any length), since writing would
// create a file somewhere unexpected or replace a link with a file.
QString writeTarget(const QString &path);

// Throws when the existing `file` must not be replaced: the user made it read-only, or this user
// may not write it. A rename would replace it all the same, so this is checked first.
void requireWritable(const QString &file, const QString &shownPath);

// What a replaced file keeps: its permission bits, owner and group.
struct Attributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
// The attributes of the file or folder at `path`, or none.
std::optional<Attributes> attributes(const QString &path);

// Replaces `path` atomically: a temporary file in the same folder gets the bytes and `keep`'s
// owner, group and mode (else the process's default mode for new files), is flushed to disk and
// renamed over `path`. An owner or group this process may not give is left as it is.
void writeAtomically(const QString &path, const QByteArray &data, const std::optional<Attributes> &keep);

// Copies the regular file `source` to a new file `destination` (mode 0600, owned like `owner`'s
// attributes when given and allowed); returns false, copying nothing, when `destination` already
// exists.
bool copyToNewFile(const QString &source, const QString &destination, const std::optional<Attributes> &owner);

// Creates `folder` with its missing parents (which get the default mode); `folder` itself, when
// made here, gets exactly `mode` when one is given.
void makeFolder(const QString &folder, std::optional<mode_t> mode = std::nullopt);

} // namespace tt::ConfigFile
