#include "widgets/ThemeBinding.h"

#include <QHash>
#include <QWidget>

namespace tt {

namespace {

// The bindings of one owner, a child of it, so they end with it.
class ThemeBindings : public QObject
{
public:
    explicit ThemeBindings(QObject *owner) : QObject(owner)
    {
        connect(&Theme::current(), &Theme::changed, this, [this] {
            // A binding may bind again (replacing itself): walk a copy.
            const auto applies = m_applies;
            for (const auto &apply : applies)
                apply();
        });
    }

    static ThemeBindings &of(QObject *owner)
    {
        for (QObject *child : owner->children()) {
            if (auto *existing = dynamic_cast<ThemeBindings *>(child))
                return *existing;
        }
        return *new ThemeBindings(owner);
    }

    void set(const char *slot, std::function<void()> apply) { m_applies.insert(QByteArray(slot), std::move(apply)); }

private:
    QHash<QByteArray, std::function<void()>> m_applies;
};

} // namespace

void bindToTheme(QObject *owner, const char *slot, std::function<void()> apply)
{
    apply();
    ThemeBindings::of(owner).set(slot, std::move(apply));
}

void setFillColor(QWidget *widget, ColorRole role, qreal opacity)
{
    widget->setAutoFillBackground(true);
    bindToTheme(widget, "fillColor", [widget, role, opacity] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Theme::current().color(role, opacity));
        widget->setPalette(palette);
    });
}

void setThemedStyleSheet(QWidget *widget, std::function<QString()> build)
{
    bindToTheme(widget, "styleSheet", [widget, build = std::move(build)] { widget->setStyleSheet(build()); });
}

} // namespace tt
