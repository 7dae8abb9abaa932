#pragma once

#include "core/LaunchOptions.h"

#include <QStringList>
#include <QTextStream>

namespace tt {

// "--integrate <target> [on|off|status]": switches one agent's integration or reports it, without
// the interface or the lock server. `arguments` are those after "--integrate". Prints to
// standard output (or `out`); returns 0, 1 when the target's status carries an error, 64 on a
// usage error.
int runIntegrationCLI(const QStringList &arguments, const LaunchOptions &options);
int runIntegrationCLI(const QStringList &arguments, const LaunchOptions &options, QTextStream &out);

} // namespace tt
