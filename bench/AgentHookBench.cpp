// What TaviTrelvo's hook adds to an edit as each agent sees it: the real agents of
// tests/agents-e2e, run headless against fake_model.py, make the same run of file writes without
// the integration, turned on with --integrate (the hook locking each file against the real
// headless server), and turned on with a hook script that only reads its input in place of ours:
// the agent's own cost of running a hook at all. An edit's time is the time between the model
// request that asked for it and the one that brought its result back; the first edit of a run,
// which pays for the agent loading its tools, is left out. Prints per agent the medians and what
// the hook adds, on against off; the goal is at most 15 ms per edit for every agent.
//   AgentHookBench <tests/agents-e2e folder> <path of tavitrelvo> [edits a run, default 21] [runs, default 3]
#include "common/FakeModel.h"
#include "common/RealAgents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace tt;
using namespace tt::test;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QProcessEnvironment processEnvironment(const QMap<QString, QString> &values)
{
    QProcessEnvironment env;
    for (auto it = values.begin(); it != values.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

class Bench
{
public:
    Bench(QString agents, QString binary, int edits)
        : m_agents(std::move(agents)), m_binary(std::move(binary)), m_edits(edits)
    {
    }

    // The times of one run's edits in milliseconds (all but the first); none when the run failed,
    // with the reason on standard error.
    enum class Hook { off, idle, on };
    std::optional<std::vector<double>> editTimes(const RealAgent &agent, Hook hook) const;

private:
    QString m_agents;
    QString m_binary;
    int m_edits;
};

std::optional<std::vector<double>> Bench::editTimes(const RealAgent &agent, Hook hook) const
{
    const bool hooked = hook != Hook::off;
    QTemporaryDir sandbox;
    const QString home = sandbox.filePath("home"), data = sandbox.filePath("data"),
                  project = sandbox.filePath("project"), temp = sandbox.filePath("tmp");
    for (const QString &folder : {home, data, project, temp})
        QDir().mkpath(folder);
    QMap<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    env.insert("HOME", home);
    env.insert("TAVITRELVO_HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.remove("TAVITRELVO_PORT");
    env.remove("TAVITRELVO_DATA_DIR");
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "AgentHookBench: %s, hook %s: %s\n", agent.id,
                     hook == Hook::on     ? "on"
                     : hook == Hook::idle ? "idle"
                                          : "off",
                     what);
        return std::nullopt;
    };

    // The lock server runs in both: only the integration differs.
    QProcess server;
    server.setProcessEnvironment(processEnvironment(env));
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(sandbox.filePath("server.log"));
    server.start(m_binary, {"--headless", "--no-notify", "--port", QString::number(freePort()), "--data-dir", data});
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(data + "/port") && wait.elapsed() < 20000)
        QThread::msleep(20);
    const auto stopServer = [&] {
        server.terminate();
        server.waitForFinished(5000);
    };
    if (!QFile::exists(data + "/port"))
        return fail("the lock server did not start");

    Json calls = Json::array();
    for (int i = 0; i < m_edits; ++i)
        calls.push_back(writeCall(agent, project, QString("edit-%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                  QString("line %1\n").arg(i), {}));
    FakeModel model(m_agents + "/fake_model.py", sandbox.filePath("model"));
    if (!model.start(calls)) {
        stopServer();
        return fail("the fake model did not start");
    }
    prepareAgentHome(agent, home, model.port());
    if (hooked) {
        QProcess integrate;
        integrate.setProcessEnvironment(processEnvironment(env));
        integrate.start(m_binary, {"--integrate", agent.target, "on", "--data-dir", data});
        if (!integrate.waitForFinished(30000) || integrate.exitCode() != 0) {
            stopServer();
            return fail("--integrate failed");
        }
    }
    if (hook == Hook::idle) {
        QFile script(data + "/bin/tavi-trelvo-hook.sh");
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            script.write("#!/bin/sh\nexec cat >/dev/null\n") < 0) {
            stopServer();
            return fail("cannot replace the hook script");
        }
    }

    int exitCode = -1;
    {
        AgentRun run(AgentInstall(m_agents).command(agent, "Write the files."),
                     agentEnvironment(agent, env, model.port(), temp), project, sandbox.filePath("agent.log"));
        exitCode = run.wait(300000);
    }
    stopServer();
    if (exitCode != 0)
        return fail("the agent failed (its output is lost with the sandbox)");
    const QStringList written = QDir(project).entryList({"edit-*.txt"}, QDir::Files);
    if (written.size() != m_edits)
        return fail("not every file was written");
    QFile log(sandbox.filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    const qsizetype grants = QString::fromUtf8(log.readAll()).count(QString("GRANT ") + agent.id + ":");
    if (grants != (hook == Hook::on ? m_edits : 0))
        return fail("the hook did not lock every edit");

    const std::map<int, double> turns = model.turnArrivals();
    std::vector<double> times;
    for (int edit = 1; edit < m_edits; ++edit) {
        const auto asked = turns.find(edit), answered = turns.find(edit + 1);
        if (asked == turns.end() || answered == turns.end())
            return fail("a turn is missing from the model's log");
        times.push_back((answered->second - asked->second) * 1000);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: AgentHookBench <tests/agents-e2e folder> <tavitrelvo> [edits] [runs]\n");
        return 2;
    }
    const QString agents = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString binary = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int edits = argc > 3 ? std::max(11, std::atoi(argv[3])) : 21;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const Bench bench(agents, binary, edits);

    int failures = 0;
    bool met = true;
    for (const RealAgent &agent : realAgents()) {
        if (const QString missing = AgentInstall(agents).missing(agent); !missing.isEmpty()) {
            std::printf("%-12s not run: %s\n", agent.id, qPrintable(missing));
            ++failures;
            continue;
        }
        std::map<Bench::Hook, std::vector<double>> times;
        // Taken in turns, so a slow spell of the machine weighs on each alike.
        for (int run = 0; run < runs; ++run) {
            for (const Bench::Hook hook : {Bench::Hook::off, Bench::Hook::idle, Bench::Hook::on}) {
                const auto measured = bench.editTimes(agent, hook);
                if (!measured) {
                    ++failures;
                    continue;
                }
                times[hook].insert(times[hook].end(), measured->begin(), measured->end());
            }
        }
        const std::vector<double> &off = times[Bench::Hook::off], &idle = times[Bench::Hook::idle],
                                  &on = times[Bench::Hook::on];
        if (off.empty() || idle.empty() || on.empty()) {
            std::printf("%-12s failed\n", agent.id);
            continue;
        }
        const double added = median(on) - median(off);
        met = met && added <= 15;
        std::printf("%-12s an edit (median of %zu): hook off %5.1f ms, on %5.1f ms: %+5.1f ms; of which the agent "
                    "running a hook that does nothing %+5.1f ms\n",
                    agent.id, on.size(), median(off), median(on), added, median(idle) - median(off));
    }
    std::printf("goal: at most 15 ms added per edit for every agent: %s\n", met && !failures ? "met" : "missed");
    if (failures)
        std::printf("%d runs failed\n", failures);
    return failures ? 1 : 0;
}
