#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tt {

// The one way a path becomes a lock key: trimmed, "~" expanded, absolute only, standardised,
// the longest existing prefix resolved through its symbolic links, the missing tail re-appended.
std::optional<QString> canonicalPath(const QString &path);

// Prefix replacements tried before the home folder; the demo renderer fills it. Process-wide:
// every view that shows a path reads it through displayPath().
QList<QPair<QString, QString>> &displayPathAliases();

// Shortens a path for display: the first matching alias, else the home folder as "~".
QString displayPath(const QString &path);

} // namespace tt
