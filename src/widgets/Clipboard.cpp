#include "widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tt {

namespace {

// The desktop's clipboard (not the X11 selection), replaced as a whole by the new text.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text, QClipboard::Clipboard);
    }
};

Clipboard *& override()
{
    static Clipboard *clipboard = nullptr;
    return clipboard;
}

} // namespace

Clipboard &Clipboard::current()
{
    static SystemClipboard system;
    return override() ? *override() : system;
}

void Clipboard::setCurrent(Clipboard *clipboard)
{
    override() = clipboard;
}

} // namespace tt
