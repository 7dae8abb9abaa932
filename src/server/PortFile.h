#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tt {

// The data directory's "port" file, through which the agent scripts find the lock server: the
// listening port in decimal and one line feed.
namespace PortFile {

QString path(const QString &dataDir);
// Replaces the file in one step (temporary file, then rename); creates the data directory.
// What went wrong when it could not be written (the old file is then left as it was).
std::optional<QString> write(const QString &dataDir, std::uint16_t port);
// Removes the file only while it still names `port`: another instance may have taken it over.
// True when it was removed.
bool removeIfHolds(const QString &dataDir, std::uint16_t port);

} // namespace PortFile

} // namespace tt
