#include "app/DesktopLook.h"

#include "widgets/Theme.h"

#include <QApplication>
#include <QEvent>

namespace tt {

namespace {

bool isBodyFont(const QFont &font)
{
    const QFont body = Theme::current().font(TextStyle::body);
    return font.families() == body.families() && font.pixelSize() == body.pixelSize() &&
           font.weight() == body.weight() && font.style() == body.style();
}

void setBodyFont()
{
    if (!isBodyFont(QApplication::font()))
        QApplication::setFont(Theme::current().font(TextStyle::body));
}

// A platform theme may set the desktop's font on the application once the event loop runs
// (qt6ct does, after ours): the body font is put back a turn later, once that change is done.
class BodyFontKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationFontChange && watched == QCoreApplication::instance())
            QMetaObject::invokeMethod(this, &setBodyFont, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void applyDesktopLook()
{
    Theme::registerFonts();
    Theme::current().followApplicationPalette();
    setBodyFont();
    static BodyFontKeeper *keeper = [] {
        auto *created = new BodyFontKeeper(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    (void)keeper;
}

} // namespace tt
