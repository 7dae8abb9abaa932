#pragma once

#include <QString>

namespace tt {

// Where copy actions put their text: the desktop clipboard, or a double in tests.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with `text` as plain text.
    virtual void setText(const QString &text) = 0;

    // The one the views use: the system clipboard unless a test set another.
    static Clipboard &current();
    // Null restores the system clipboard. The caller keeps ownership.
    static void setCurrent(Clipboard *clipboard);
};

} // namespace tt
