// Hashing and snapshotting a 32 MiB file against the system tools doing the same work:
// `openssl dgst -sha256` for the hash, `cp` (and `cp --reflink=always` on a btrfs loop image
// when this process may mount one) for the capture. Prints medians and ratios.
#include "core/ContentHasher.h"
#include "core/FileCloner.h"
#include "core/SnapshotStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

extern char **environ;

namespace {

constexpr int runs = 21;
constexpr qint64 fileSize = 32 * 1024 * 1024;

double milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median of `runs` timings; `prepare` runs untimed before each one.
double median(const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        times.push_back(milliseconds(work));
    }
    return medianOf(times);
}

// Runs a program with its output discarded; the exit status, -1 when it could not start.
int run(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeRandomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> block(1024 * 1024 / sizeof(quint32));
    for (qint64 written = 0; written < fileSize; written += 1024 * 1024) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        file.write(reinterpret_cast<const char *>(block.data()), 1024 * 1024);
    }
    return file.size() == fileSize;
}

template <typename T> T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return future.result();
}

void removeSnapshots(const QString &directory)
{
    QDir dir(directory);
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

struct CaptureFigures {
    double store = 0;
    double cloner = 0; // the file work alone, without thread hops and the index write
    double save = 0;   // rewriting the index
    double tool = 0;
    bool allCloned = true;
};

// Capture through the store against the given `cp` invocation, both into fresh destinations.
// The contenders go in a rotating order so that each meets the same write-back state.
CaptureFigures compareCapture(const QString &source, const QString &folder, const std::vector<std::string> &cpOptions)
{
    CaptureFigures figures;
    const QString storeDir = folder + "/Snapshots";
    const QString cpDir = folder + "/cp";
    QDir().mkpath(cpDir);
    tt::SnapshotStore store(storeDir);
    std::vector<double> storeTimes, clonerTimes, cpTimes;
    for (int round = 0; round < runs; ++round) {
        removeSnapshots(storeDir);
        removeSnapshots(cpDir);
        const std::function<void()> contenders[] = {
            [&] {
                storeTimes.push_back(milliseconds([&] {
                    const auto record = await(store.capture(source, QStringLiteral("bench")));
                    figures.allCloned = figures.allCloned && record && record->isClone;
                }));
            },
            [&] {
                clonerTimes.push_back(milliseconds(
                    [&] { tt::FileCloner::cloneOrCopy(source, cpDir + QStringLiteral("/cloner-%1").arg(round)); }));
            },
            [&] {
                std::vector<std::string> arguments{"cp"};
                arguments.insert(arguments.end(), cpOptions.begin(), cpOptions.end());
                arguments.push_back(source.toStdString());
                arguments.push_back((cpDir + QStringLiteral("/copy-%1").arg(round)).toStdString());
                cpTimes.push_back(milliseconds([&] { run(arguments); }));
            },
        };
        for (int turn = 0; turn < 3; ++turn)
            contenders[(round + turn) % 3]();
    }
    figures.store = medianOf(storeTimes);
    figures.cloner = medianOf(clonerTimes);
    figures.tool = medianOf(cpTimes);
    figures.save = median([&] { store.save(); });
    removeSnapshots(storeDir);
    removeSnapshots(cpDir);
    return figures;
}

int runCommand(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> all{program.toStdString()};
    for (const QString &argument : arguments)
        all.push_back(argument.toStdString());
    return run(all);
}

void benchReflink()
{
    if (::geteuid() != 0) {
        std::printf("reflink capture: skipped (needs root to mount a btrfs loop image)\n");
        return;
    }
    const QString mkfs = QStandardPaths::findExecutable("mkfs.btrfs", {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty()) {
        std::printf("reflink capture: skipped (mkfs.btrfs not installed)\n");
        return;
    }
    QTemporaryDir temp;
    const QString image = temp.filePath("btrfs.img");
    const QString mount = temp.filePath("mnt");
    QDir().mkpath(mount);
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(512 * 1024 * 1024))
            return;
    }
    if (runCommand(mkfs, {"-q", "-f", image}) != 0 || runCommand("mount", {"-o", "loop", image, mount}) != 0) {
        std::printf("reflink capture: skipped (mounting a loop image is not allowed here)\n");
        return;
    }
    const QString source = mount + "/source.bin";
    if (writeRandomFile(source)) {
        ::sync();
        const CaptureFigures reflink = compareCapture(source, mount, {"--reflink=always"});
        std::printf("reflink capture 32 MiB: store %.2f ms (%s), cp --reflink=always %.2f ms, ratio %.2f "
                    "(goal: store <= 2 ms)\n",
                    reflink.store, reflink.allCloned ? "cloned" : "NOT cloned", reflink.tool,
                    reflink.store / reflink.tool);
        std::printf("  of which FileCloner alone %.2f ms, index save %.2f ms\n", reflink.cloner, reflink.save);
    }
    if (runCommand("umount", {mount}) != 0)
        runCommand("umount", {"-l", mount});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(QDir::tempPath() + "/tt-snapshot-bench-XXXXXX");
    const QString source = temp.filePath("source.bin");
    if (!writeRandomFile(source)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    tt::ContentHasher::hash(source); // page cache warm for both sides

    const double ours = median([&] { tt::ContentHasher::hash(source); });
    const double openssl = median([&] { run({"openssl", "dgst", "-sha256", source.toStdString()}); });
    std::printf("hash 32 MiB: ContentHasher %.2f ms, openssl dgst -sha256 %.2f ms, ratio %.2f (goal <= 1.2)\n", ours,
                openssl, ours / openssl);

    const CaptureFigures copy = compareCapture(source, temp.path(), {});
    std::printf("copy capture 32 MiB: store %.2f ms (%s), cp %.2f ms, ratio %.2f (goal <= 1.1)\n", copy.store,
                copy.allCloned ? "cloned" : "copied", copy.tool, copy.store / copy.tool);
    std::printf("  of which FileCloner alone %.2f ms, index save %.2f ms\n", copy.cloner, copy.save);

    benchReflink();
    return 0;
}
