#pragma once

#include "common/DesktopFakes.h"
#include "common/ManualClock.h"
#include "core/ActivityLog.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/TrelvoActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace tt::bench {

// How busy the controller of a desktop benchmark is.
struct BusyLoad {
    int snapshots = 0;
    int heldLocks = 0; // each with one waiter
    int agents = 0;
    std::int32_t firstPid = 1000;
};

// A controller on a manual clock in a temporary home and data folder with the snapshots, held
// locks (each with one waiter) and running agents of `load`, and the shared actions. Not
// started: no server. Events are added with recordSampleEvents().
struct BusyController {
    QTemporaryDir dir;
    test::ManualClock clock;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TrelvoActions> actions;

    BusyController(std::uint16_t port, const BusyLoad &load)
    {
        QDir().mkpath(dir.path() + "/home");
        QDir().mkpath(dir.path() + "/proc");
        qputenv("TAVITRELVO_HOME", (dir.path() + "/home").toUtf8());
        AppSettings::setPathForTesting(dir.path() + "/settings.ini");
        LaunchOptions options;
        options.headless = true;
        options.dataDir = dir.path() + "/data";
        options.port = port;
        model = std::make_unique<AppModel>(options, test::fakeDesktopPlatform(clock, dir.path() + "/proc"));
        actions = std::make_unique<TrelvoActions>(*model);

        QDir().mkpath(workFolder());
        for (int i = 0; i < load.snapshots; ++i) {
            const QString file = workFile(i);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write("content\n");
            out.close();
            auto done = model->snapshots().capture(file, QStringLiteral("claude-code"));
            while (!done.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        TrelvoEngine &engine = model->engine();
        for (int i = 0; i < load.heldLocks; ++i) {
            const QString file = workFolder() + QStringLiteral("/locked%1.py").arg(i);
            engine.acquire("claude-code", std::nullopt, file, 600, QUuid::createUuid(), [](const AcquireOutcome &) {});
            engine.acquire("gemini-cli", std::nullopt, file, 600, QUuid::createUuid(), [](const AcquireOutcome &) {});
        }
        QList<AgentProcess> agents;
        for (int i = 0; i < load.agents; ++i) {
            AgentProcess agent;
            agent.pid = load.firstPid + i;
            agent.kind = allAgentKinds[std::size_t(i) % allAgentKinds.size()];
            agent.cwd = QStringLiteral("/home/me/project%1").arg(i);
            agent.gitBranch = QStringLiteral("main");
            agent.startedAt = clock.now().addSecs(-3600 - i);
            agents << agent;
        }
        model->monitor().setAgents(agents);
    }

    QString workFolder() const { return dir.path() + "/work/src/module"; }
    QString workFile(int i) const { return workFolder() + QStringLiteral("/file%1.txt").arg(i); }

    // Records `count` made-up events into the controller's log and into `alsoInto` when given:
    // every kind in turn, seven agents, a hundred files, and a loop verdict on every trip.
    void recordSampleEvents(int count, ActivityLog *alsoInto = nullptr)
    {
        for (int i = 0; i < count; ++i) {
            const auto kind = ActivityEvent::Kind(i % 9);
            const auto detail = i % 9 == 5 ? std::optional<QString>("Edit loop on file.txt") : std::nullopt;
            const QString agent = QStringLiteral("agent-%1").arg(i % 7);
            const QString file = workFile(i % 100);
            model->activity().record(kind, agent, file, detail);
            if (alsoInto)
                alsoInto->record(kind, agent, file, detail);
        }
        QCoreApplication::processEvents();
    }
};

} // namespace tt::bench
