#pragma once

#include "core/WorkPools.h"
#include "widgets/Theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

// The main function of a desktop benchmark: widgets drawn offscreen in the fixed light palette
// with the compiled-in fonts, so figures do not depend on the desktop; background work ends
// before the application object goes.
inline int runOffscreenBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tt::Theme::registerFonts();
    tt::Theme::current().useFixedLightPalette();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tt::WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
    return 0;
}
