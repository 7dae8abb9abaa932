#include "render/RenderModes.h"

#include "core/Localization.h"
#include "render/OffscreenRender.h"
#include "render/Scripts.h"

#include <QApplication>

namespace tt::UIRender {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says, for every top-level that is given a size, that it keeps no size
// hints; a render needs none, and the line would bury the render's own log.
void dropOffscreenNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == u"This plugin does not support propagateSizeHints()")
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

template <typename Mode> int withOffscreenApplication(int &argc, char **argv, Mode mode)
{
    forceOffscreenPlatform();
    g_previousHandler = qInstallMessageHandler(dropOffscreenNoise);
    QApplication app(argc, argv);
    AppLanguage::installTranslation();
    applyRenderLook();
    return mode();
}

} // namespace

int renderUI(int &argc, char **argv, const QString &outputDir)
{
    return withOffscreenApplication(argc, argv, [&] { return runPNGs(outputDir); });
}

int renderDemo(int &argc, char **argv, const QString &output)
{
    return withOffscreenApplication(argc, argv, [&] { return runDemoGIF(output); });
}

} // namespace tt::UIRender
