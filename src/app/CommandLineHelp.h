#pragma once

#include <QString>
#include <QStringList>

namespace tt {

// "--help" (or "-h") and "--version": whether the arguments ask for one, and the texts they print.
namespace CommandLineHelp {

enum class Request { none, help, version };

// The first "--help", "-h" or "--version" of `arguments` (the program path first, never read),
// left to right until "--integrate", whose arguments are the integrator's. The element after an
// option that takes a value is that value, never a request: "--port --help" asks for nothing.
Request requested(const QStringList &arguments);

// Every mode and option, in the current language.
QString usageText();
// "TaviTrelvo 1.1.1", never translated.
QString versionText();

// Prints the requested text to standard output, touching nothing else; returns the exit status:
// 0, or 1 when standard output cannot be written.
int run(Request request, int argc, char **argv);

} // namespace CommandLineHelp

} // namespace tt
