#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace tt {

// How the files of the snapshot folder are named.
namespace SnapshotFileName {

// The local-time stamp that begins a snapshot file name: "yyyyMMdd-HHmmss-SSS".
QString stamp(const QDateTime &date);
// A snapshot file's name: stamp, "-", first 8 characters of the id, "-", the file's own name.
QString of(const QDateTime &date, const QUuid &id, const QString &originalPath);

} // namespace SnapshotFileName

} // namespace tt
