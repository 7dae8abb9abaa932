#pragma once

#include <QString>
#include <QStringList>

namespace tt {

// Text for a terminal: how many columns it takes and where its lines break.
namespace TerminalText {

// Columns `text` takes: two for each East Asian wide or full-width character, one for the rest.
qsizetype width(const QString &text);

// `text` broken into lines of at most `columns` columns: at spaces (which vanish at a break) and
// before or after a Chinese or Japanese character (Korean breaks at spaces only), never before
// closing punctuation such as "）" or "、" nor after opening punctuation such as "（". A word
// longer than a line stands on a line of its own.
QStringList wrap(const QString &text, qsizetype columns);

} // namespace TerminalText

} // namespace tt
