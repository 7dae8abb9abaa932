#pragma once

#include <QByteArray>
#include <QString>

namespace tt {

// The store's own files in its folder ("index.json" and its journal): read safely, replaced in
// one step, and set aside when damaged.
namespace SnapshotFolderFiles {

struct Read {
    QByteArray content;
    bool missing = false;
    QString problem; // empty when the file was read (or is missing)
};

// Reads the regular file at `path`. Neither a link (it may point anywhere) nor a FIFO (it would
// hang the start) is read; nor is a file larger than `maxBytes`. `kind` names what the file
// should be in a problem's text ("an index").
Read read(const QString &path, qint64 maxBytes, const QString &kind);

// Writes `text` to a new temporary file in `directory` named `temporaryPrefix` + a UUID, then
// renames it over `path`: readers see the old content or the new, never half of one. False,
// with nothing left behind, on failure.
bool replace(const QString &directory, const QString &temporaryPrefix, const QString &path, const QByteArray &text);

// Renames the damaged file at `path` to `path` + ".damaged-<stamp>" (never over an earlier one)
// and logs a SNAPSHOT-ERROR line with `problem`: nothing else names the copies it lists, so it
// is kept for the user (or a tool) to recover them from.
void setAside(const QString &path, const QString &problem);

} // namespace SnapshotFolderFiles

} // namespace tt
