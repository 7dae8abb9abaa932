#pragma once

#include <QDeadlineTimer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace tt {

class AppModel;
class MenuContentView;
class TrelvoActions;

// The tray's popover: the popover content in an opaque rectangle with a 1 px border (without a
// compositor, translucent rounded corners turn black). Anchored at the tray icon, or at the
// cursor, it is a popup that closes on a click elsewhere; with no place to anchor it (Wayland,
// or a tray that tells nothing) it is an ordinary window that closes when it loses activation.
class PopoverWindow : public QWidget
{
    Q_OBJECT
public:
    // The content's designed width; the border lies outside it.
    static constexpr int contentWidth = 440;

    PopoverWindow(AppModel &model, TrelvoActions &actions, QWidget *parent = nullptr);
    ~PopoverWindow() override;

    // Opens at `anchor` (screen coordinates), or as an ordinary window without one; closes it
    // when it is open (also when the click that reached us is the one that just closed it).
    void toggle(const std::optional<QRect> &anchor);
    void open(const std::optional<QRect> &anchor);
    bool isAnchored() const { return m_anchor.has_value(); }
    MenuContentView &content() const { return *m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();

    MenuContentView *m_content;
    std::optional<QRect> m_anchor;
    QDeadlineTimer m_justClosed;
};

} // namespace tt
