#pragma once

#include <QString>

// The program's render modes as the entry starts them: each makes its own offscreen
// application, renders and gives the process's exit status.
namespace tt::UIRender {

// "--render-ui <folder>": the PNG screenshots and icons.
int renderUI(int &argc, char **argv, const QString &outputDir);
// "--render-demo <file>": the animated demo GIF.
int renderDemo(int &argc, char **argv, const QString &output);

} // namespace tt::UIRender
