#include "render/OffscreenRender.h"

#include "render/AtomicFile.h"
#include "render/DemoChrome.h"
#include "server/AppModel.h"
#include "widgets/Theme.h"
#include "widgets/TrelvoActions.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace tt::UIRender {

namespace {

// Work the widgets queued for themselves before a picture is taken: layout requests, and the
// popover's own height check, which it defers to the next turn of the event loop. Only events
// for the widgets being drawn are delivered, so no lock-server answer lands mid-picture.
void settleLayout(QWidget &root)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(&root, 0);
        for (QObject *child : root.findChildren<QObject *>())
            QCoreApplication::sendPostedEvents(child, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (root.layout())
            root.layout()->activate();
    }
}

} // namespace

void forceOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the pictures' own scale applies, never the desktop's.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qunsetenv("QT_FONT_DPI");
}

void applyRenderLook()
{
    // The pictures' widgets come and go; none of them is a window the render lives for.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    static const bool fontsRegistered = [] {
        Theme::registerFonts();
        return true;
    }();
    Q_UNUSED(fontsRegistered);
    Theme::current().useFixedLightPalette();
    QApplication::setPalette(Theme::current().palette());
    QApplication::setFont(Theme::current().font(TextStyle::body));
}

RenderScene::RenderScene(AppModel &model, PopoverTab tab, const std::optional<QString> &caption) : m_actions(model)
{
    m_root.setAttribute(Qt::WA_DontShowOnScreen);
    m_root.setAutoFillBackground(true);
    QPalette palette = m_root.palette();
    palette.setColor(QPalette::Window, Theme::current().color(ColorRole::windowBackground));
    m_root.setPalette(palette);

    auto *stack = new QVBoxLayout(&m_root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (caption)
        stack->addWidget(new DemoChrome(model, *caption, &m_root), 0, Qt::AlignHCenter);
    stack->addWidget(new MenuContentView(model, m_actions, tab, false, &m_root));

    // Sizes are given by resize(): the offscreen platform has no size hints for a top-level.
    m_root.resize(popoverWidth, popoverWidth);
    m_root.show(); // never mapped: WA_DontShowOnScreen; views start as they would when shown
    settleLayout(m_root);
    m_height = m_root.hasHeightForWidth() ? stack->totalHeightForWidth(popoverWidth) : m_root.sizeHint().height();
    if (m_height > 0) {
        m_root.resize(popoverWidth, m_height);
        settleLayout(m_root);
    }
}

RenderScene::~RenderScene()
{
    // Hidden before it goes: a shown top-level that is destroyed counts as the last window closed.
    m_root.hide();
}

std::optional<QImage> RenderScene::draw()
{
    if (m_height <= 0)
        return std::nullopt;
    QImage image(QSize(int(popoverWidth * renderScale), int(m_height * renderScale)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(renderScale);
    image.fill(Theme::current().color(ColorRole::windowBackground));
    m_root.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QImage> render(AppModel &model, PopoverTab tab, const std::optional<QString> &caption)
{
    RenderScene scene(model, tab, caption);
    return scene.draw();
}

bool savePNG(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    return saveAtomically(path, bytes);
}

} // namespace tt::UIRender
