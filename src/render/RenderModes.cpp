#include "render/RenderModes.h"

#include "core/Localization.h"
#include "render/OffscreenRender.h"
#include "render/Scripts.h"

#include <QApplication>

namespace tt::UIRender {

namespace {

template <typename Mode> int withOffscreenApplication(int &argc, char **argv, Mode mode)
{
    forceOffscreenPlatform();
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
