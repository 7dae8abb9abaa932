#pragma once

// Pieces shared by the process-level load tests: simulated agents that lock files of a running
// headless server over real loopback connections, directly or through the installed hook script,
// with time stamps taken on one monotonic clock so an outside checker can order what happened.

#include "common/AgentScripts.h"
#include "common/HeadlessServer.h"
#include "common/LoopbackHttp.h"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tt::test {

using Steady = std::chrono::steady_clock;

// Seconds from `origin` to now.
inline double secondsSince(Steady::time_point origin)
{
    return std::chrono::duration<double>(Steady::now() - origin).count();
}

inline QByteArray lockTarget(const char *route, const QString &file, const QString &agent, const QByteArray &extra = {})
{
    return QByteArray(route) + "?file=" + queryValue(file) + "&agent=" + queryValue(agent) + extra;
}

inline bool writeWhole(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

inline QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Until the port file the scripts read names this server (it is written before the LISTENING line).
inline bool waitForPortFile(const HeadlessServer &server, double seconds = 5)
{
    const QByteArray expected = QByteArray::number(server.port()) + '\n';
    const auto deadline = Steady::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (readWhole(server.portFilePath()) != expected) {
        if (Steady::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct ChildRun {
    int exitCode = -1; // -1: killed at the deadline, crashed or could not start
    QByteArray out;
    QByteArray err;
};

// Runs a program with `input` on standard input and waits at most
// `seconds` (then kills it). Safe to call from many threads at once, unlike QProcess without an
// event loop.
inline ChildRun runChild(const QStringList &arguments, const QByteArray &input, double seconds,
                         const QProcessEnvironment &environment = scriptEnvironment())
{
    ChildRun run;
    std::vector<std::string> argStore, envStore;
    for (const QString &argument : arguments)
        argStore.push_back(argument.toStdString());
    for (const QString &entry : environment.toStringList())
        envStore.push_back(entry.toStdString());
    std::vector<char *> argv, envp;
    for (std::string &text : argStore)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string &text : envStore)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        for (int fd : {in[1], out[0], err[0]})
            ::close(fd);
        return run;
    }
    // Hook inputs are small: one write fits the pipe.
    if (!input.isEmpty() && ::write(in[1], input.constData(), size_t(input.size())) < 0)
        run.err = "cannot write the input";
    ::close(in[1]);

    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    bool timedOut = false;
    pollfd entries[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(entries, 2, int(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (entries[i].fd < 0 || entries[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(entries[i].fd);
                entries[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
    }
    for (const pollfd &entry : entries) {
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timedOut && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// The hook input of an agent's edit tool for one file.
inline QByteArray editHookInput(const QString &file, const QString &cwd)
{
    Json input = {{"tool_name", "Edit"},
                  {"tool_input", {{"file_path", toStd(file)}, {"old_string", "a"}, {"new_string", "b"}}},
                  {"cwd", toStd(cwd)}};
    return QByteArray::fromStdString(input.dump());
}

inline ChildRun runHookScript(const QString &hook, const char *mode, const QString &agent, const QString &file,
                              const QString &cwd, double seconds)
{
    return runChild({QStringLiteral("dash"), hook, QString::fromLatin1(mode), QStringLiteral("--agent"), agent},
                    editHookInput(file, cwd), seconds);
}

} // namespace tt::test
