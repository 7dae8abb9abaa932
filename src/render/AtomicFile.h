#pragma once

#include <QByteArray>
#include <QString>

namespace tt::UIRender {

// Writes `bytes` to `path` in one step (a temporary file renamed over it), so a failed write
// leaves no half-written picture; false when anything failed.
bool saveAtomically(const QString &path, const QByteArray &bytes);

} // namespace tt::UIRender
