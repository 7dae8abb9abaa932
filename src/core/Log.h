#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace tt::Log {

// "[TaviTrelvo HH:mm:ss.SSS] message\n" on standard error in one write. Control characters of
// the message (C0, DEL, C1) are written escaped, so every line is one line.
void info(const QString &message);
// The line exactly as info() writes it, for a given local time.
QByteArray line(const QString &message, const QTime &localTime);
// "\n", "\r", "\t" and "\xNN" in place of control characters; other text unchanged.
QString escapeControls(const QString &text);

} // namespace tt::Log
