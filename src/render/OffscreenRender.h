#pragma once

#include "popover/MenuContentView.h"
#include "widgets/TrelvoActions.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// Pixels per logical pixel of every picture: a 440 wide popover becomes 660 pixels wide.
inline constexpr qreal renderScale = 1.5;
inline constexpr int popoverWidth = 440;

// Call before the QApplication exists: a render never needs, nor reaches, a display.
void forceOffscreenPlatform();
// Call once the QApplication exists: Fusion, the fixed light palette and the fonts of the
// resources, so neither the desktop's theme nor its fonts change a picture.
void applyRenderLook();

// The widgets of one picture: the popover on `tab` (under the demo chrome when a caption is
// given) at the popover width and the height it asks for, laid out with every update it queued
// for itself delivered, and never shown on any screen.
class RenderScene
{
public:
    RenderScene(AppModel &model, PopoverTab tab, const std::optional<QString> &caption = std::nullopt);
    ~RenderScene();
    RenderScene(const RenderScene &) = delete;
    RenderScene &operator=(const RenderScene &) = delete;

    QWidget &root() { return m_root; }
    // In logical pixels; 0 or less when there is nothing to draw.
    int height() const { return m_height; }
    // The picture at 1.5 pixels per logical pixel; none when it cannot be made.
    std::optional<QImage> draw();

private:
    TrelvoActions m_actions;
    QWidget m_root;
    int m_height = 0;
};

// The popover on `tab` as a picture at 1.5 pixels per logical pixel, under the demo chrome when
// a caption is given, at the height the popover asks for at its width. It is laid out and drawn
// as a widget that is never shown on any screen. None when no picture can be made.
std::optional<QImage> render(AppModel &model, PopoverTab tab, const std::optional<QString> &caption = std::nullopt);

// Writes a picture as PNG, replacing `path` in one step; false when nothing was written.
bool savePNG(const QImage &image, const QString &path);

} // namespace tt::UIRender
