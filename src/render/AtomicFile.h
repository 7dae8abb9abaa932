#pragma once

#include <QByteArray>
#include <QString>

namespace tt::UIRender {

// Writes `bytes` to `path` in one step: a new file beside the name, renamed over it, so a failed
// write leaves no half-written picture. A symbolic link at the name is replaced, never followed
// (the output folder may be one that others can write into); where the folder's sticky bit
// keeps this user from replacing another's entry, or a folder stands at the name, nothing is
// written. A regular file that was there keeps its permissions. False when anything failed.
bool saveAtomically(const QString &path, const QByteArray &bytes);

} // namespace tt::UIRender
