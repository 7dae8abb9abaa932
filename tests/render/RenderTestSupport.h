#pragma once

#include "common/LoopbackHttp.h"
#include "common/ManualClock.h"
#include "core/WorkPools.h"
#include "render/Harness.h"
#include "render/InertPlatform.h"
#include "render/Task.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tt::test {

inline UIRender::Task markDone(UIRender::Task task, bool *done)
{
    co_await task;
    *done = true;
}

// Runs a script to its end on the manual clock. Time moves only once every background result
// (hashes, snapshot copies) has landed on the main thread, so a script's requests see the same
// order of events as in the program. False when the script did not end within `limit` seconds
// of script time.
inline bool runToEnd(UIRender::Task task, ManualClock &clock, double limit = 120)
{
    bool done = false;
    UIRender::Task::start(markDone(std::move(task), &done));
    for (double elapsed = 0; !done && elapsed < limit; elapsed += 0.05) {
        for (int round = 0; round < 4 && !done; ++round) {
            WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (!done)
            clock.advance(0.05);
    }
    return done;
}

// Lets `seconds` of script time pass, landing every background result before time moves on.
inline void runFor(ManualClock &clock, double seconds)
{
    for (double elapsed = 0; elapsed < seconds - 1e-9; elapsed += 0.05) {
        for (int round = 0; round < 4; ++round) {
            WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        clock.advance(std::min(0.05, seconds - elapsed));
    }
    WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
    QCoreApplication::sendPostedEvents();
}

// A render's controller on a folder of its own, on a manual clock and a free port, started.
struct StartedHarness {
    QTemporaryDir folder;
    QString root = folder.path() + QStringLiteral("/render");
    ManualClock clock;
    UIRender::HarnessController controller;

    StartedHarness()
    {
        LaunchOptions options = UIRender::harnessOptions(root);
        options.port = freeLoopbackPort();
        options.portIsExplicit = true;
        controller = UIRender::makeHarnessController(root, options, &clock);
        controller.model->start();
    }
    ~StartedHarness()
    {
        controller.model->shutdown();
        WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
        QCoreApplication::sendPostedEvents();
    }

    AppModel &model() const { return *controller.model; }
    const UIRender::InertInhibitor &inhibitor() const
    {
        return static_cast<const UIRender::InertInhibitor &>(*controller.platform.power);
    }
    const UIRender::NoProcesses &processes() const
    {
        return static_cast<const UIRender::NoProcesses &>(*controller.platform.processes);
    }
};

// Sends this process's standard output to a file while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file.open();
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QString text()
    {
        std::fflush(stdout);
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace tt::test
