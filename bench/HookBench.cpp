// What the edit hook adds to every agent edit: "pre" then "post" on an uncontended file against
// the real headless server, through the native client and through the Python program (the
// fallback when the client is not installed), next to flock(1) on a lock file, the simplest
// alternative. Prints medians, the 90th percentile and the ratios; the goal for the native client
// is at most 8 ms median for pre + post and at most 2.5 times flock. Also the native client's
// pre + post of a 64 MiB write, which it reads as a stream, and pre + post of a shell command that
// writes nothing (its reading alone, no lock request), whose goal is at most 5 ms median.
//   HookBench [iterations, default 100] [path of tavitrelvo, default ../tavitrelvo]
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
#include <vector>

namespace {

double runMs(const QString &program, const QStringList &arguments, const QByteArray &input,
             const QProcessEnvironment &env, int *exitCode)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(130000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ms;
}

std::uint16_t freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    const QString binary =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QCoreApplication::applicationDirPath() + "/../tavitrelvo";
    if (!QFileInfo(binary).isExecutable()) {
        std::fprintf(stderr, "HookBench: %s is not an executable; build tavitrelvo first\n", qPrintable(binary));
        return 1;
    }

    QTemporaryDir sandbox;
    const QString home = sandbox.filePath("home"), data = sandbox.filePath("data"), work = sandbox.filePath("work");
    QDir().mkpath(home);
    QDir().mkpath(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TAVITRELVO_HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");

    const std::uint16_t port = freePort();
    QProcess server;
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(sandbox.filePath("server.log"));
    server.start(binary, {"--headless", "--no-notify", "--port", QString::number(port), "--data-dir", data});
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(data + "/port") && wait.elapsed() < 20000)
        QThread::msleep(20);
    if (!QFile::exists(data + "/port")) {
        std::fprintf(stderr, "HookBench: the server did not start\n");
        return 1;
    }

    // The application installs the native client beside its hook script; a second folder of the
    // data directory holds the script with only the Python program, as without the client.
    const QString nativeHook = data + "/bin/tavi-trelvo-hook.sh";
    if (!QFileInfo(data + "/bin/tavi-trelvo-hook").isExecutable()) {
        std::fprintf(stderr, "HookBench: the server did not install the native hook client\n");
        return 1;
    }
    const QString pythonBin = data + "/python-bin";
    QDir().mkpath(pythonBin);
    for (const char *name : {"tavi-trelvo-hook.sh", "tavi-trelvo-hook.py"})
        QFile::copy(data + "/bin/" + name, pythonBin + "/" + name);
    const QString pythonHook = pythonBin + "/tavi-trelvo-hook.sh";

    std::vector<double> nativeMs, pythonMs, flockMs, preMs, postMs;
    int failures = 0;
    int fileNumber = 0;
    // pre then post on a fresh existing file each time: real edits are snapshotted, and repeating
    // one unchanged file would look like an edit loop.
    const auto edit = [&](const QString &hook, bool keepParts) {
        const QString file = work + QString("/file-%1.txt").arg(fileNumber++);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'x') + QByteArray::number(fileNumber));
        f.close();
        const QByteArray input = R"({"session_id":"bench-session-0001","cwd":")" + work.toUtf8() +
                                 R"(","tool_name":"Edit","tool_input":{"file_path":")" + file.toUtf8() + R"("}})";
        int pre = 0, post = 0;
        const double preTime = runMs(hook, {"pre", "--agent", "claude-code"}, input, env, &pre);
        const double postTime = runMs(hook, {"post", "--agent", "claude-code"}, input, env, &post);
        failures += (pre != 0 || post != 0);
        if (keepParts) {
            preMs.push_back(preTime);
            postMs.push_back(postTime);
        }
        return preTime + postTime;
    };
    for (int i = 0; i < iterations; ++i) {
        nativeMs.push_back(edit(nativeHook, true));
        pythonMs.push_back(edit(pythonHook, false));
        int status = 0;
        flockMs.push_back(runMs("flock", {work + "/edit.lock", "true"}, {}, env, &status));
        failures += status != 0;
    }
    // A shell command that writes nothing: read, and let through without asking the server.
    const QByteArray shellInput =
        R"({"session_id":"bench-session-0001","cwd":")" + work.toUtf8() +
        R"(","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":)"
        R"("cd src && git status --short && make -j4 2>&1 | grep -v '^make' | head -50 && ls \"$OUT\"/*.o",)"
        R"("description":"build"}})";
    std::vector<double> shellNativeMs, shellPythonMs;
    const qint64 requestsBefore = QFileInfo(sandbox.filePath("server.log")).size();
    for (int i = 0; i < iterations; ++i) {
        for (const bool native : {true, false}) {
            int pre = 0, post = 0;
            const QString &hook = native ? nativeHook : pythonHook;
            const double ms = runMs(hook, {"pre", "--agent", "claude-code"}, shellInput, env, &pre) +
                              runMs(hook, {"post", "--agent", "claude-code"}, shellInput, env, &post);
            (native ? shellNativeMs : shellPythonMs).push_back(ms);
            failures += (pre != 0 || post != 0);
        }
    }
    // The server logs each grant: none may have come from these runs.
    QFile log(sandbox.filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    log.seek(requestsBefore);
    const bool shellAsked = log.readAll().contains("GRANT ");
    failures += shellAsked;

    // A huge write: the native client reads its input as it streams in, keeping only the path.
    const QByteArray bigContent(64 << 20, 'x');
    const QString bigFile = work + "/big.txt";
    const QByteArray bigInput = R"({"session_id":"bench-session-0001","cwd":")" + work.toUtf8() +
                                R"(","tool_name":"Write","tool_input":{"content":")" + bigContent +
                                R"(","file_path":")" + bigFile.toUtf8() + R"("}})";
    std::vector<double> bigMs;
    for (int i = 0; i < 5; ++i) {
        int pre = 0, post = 0;
        bigMs.push_back(runMs(nativeHook, {"pre", "--agent", "claude-code"}, bigInput, env, &pre) +
                        runMs(nativeHook, {"post", "--agent", "claude-code"}, bigInput, env, &post));
        failures += (pre != 0 || post != 0);
    }
    server.terminate();
    server.waitForFinished(5000);

    const double nativeMedian = percentile(nativeMs, 0.5), pythonMedian = percentile(pythonMs, 0.5),
                 flockMedian = percentile(flockMs, 0.5);
    std::printf("hook pre+post, native client (uncontended, %d runs): median %.1f ms, p90 %.1f ms\n", iterations,
                nativeMedian, percentile(nativeMs, 0.9));
    std::printf("  of which pre (lock, hash and snapshot) median %.1f ms, post (release) median %.1f ms\n",
                percentile(preMs, 0.5), percentile(postMs, 0.5));
    std::printf("hook pre+post, Python program (uncontended, %d runs): median %.1f ms, p90 %.1f ms\n", iterations,
                pythonMedian, percentile(pythonMs, 0.9));
    std::printf("flock lock file (%d runs): median %.1f ms, p90 %.1f ms\n", iterations, flockMedian,
                percentile(flockMs, 0.9));
    const double bigMedian = percentile(bigMs, 0.5);
    std::printf("hook pre+post of a 64 MiB write, native client (5 runs): median %.0f ms, %.0f MB/s of input read\n",
                bigMedian, 2 * double(bigInput.size()) / 1e6 / (bigMedian / 1e3));
    const bool met = nativeMedian <= 8 && nativeMedian <= 2.5 * flockMedian;
    std::printf("ratio native/flock %.1fx, Python/flock %.1fx; goal native at most 8 ms median and 2.5x flock: %s\n",
                nativeMedian / flockMedian, pythonMedian / flockMedian, met ? "met" : "missed");
    const double shellMedian = percentile(shellNativeMs, 0.5);
    std::printf("shell command that writes nothing, pre+post, no lock request (%d runs): native client median "
                "%.1f ms, p90 %.1f ms; Python program median %.1f ms, p90 %.1f ms; goal native at most 5 ms "
                "median: %s\n",
                iterations, shellMedian, percentile(shellNativeMs, 0.9), percentile(shellPythonMs, 0.5),
                percentile(shellPythonMs, 0.9), shellMedian <= 5 ? "met" : "missed");
    if (shellAsked)
        std::printf("the shell command that writes nothing reached the lock server\n");
    if (failures)
        std::printf("%d runs failed\n", failures);
    return failures ? 1 : 0;
}
