#pragma once

#include "core/Json.h"
#include "core/SnapshotRecord.h"

#include <QByteArray>

#include <optional>

namespace tt {

// A snapshot record as "index.json" and its journal write it: an object with exactly the keys
// "id", "date" (ISO 8601 in UTC, whole seconds), "agent", "originalPath", "snapshotPath" and
// "isClone".
namespace SnapshotRecordJson {

// None unless every key is there with its type, the id in its plain 36-character form and the
// date in whole seconds.
std::optional<SnapshotRecord> decode(const Json &object);
Json encode(const SnapshotRecord &record);
// Compact text with each "/" written "\/"; none when the record cannot be written as JSON.
std::optional<QByteArray> text(const SnapshotRecord &record);

} // namespace SnapshotRecordJson

} // namespace tt
