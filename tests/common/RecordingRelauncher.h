#pragma once

#include "core/Relaunch.h"

#include <QList>

namespace tt::test {

// Records the commands it is asked to start (and starts none) and the quits; `canStart` false
// plays a program that cannot be started.
class RecordingRelauncher final : public Relauncher
{
public:
    bool startDetached(const RelaunchCommand &command) override
    {
        started << command;
        return canStart;
    }
    void quit() override { ++quits; }

    QList<RelaunchCommand> started;
    int quits = 0;
    bool canStart = true;
};

} // namespace tt::test
