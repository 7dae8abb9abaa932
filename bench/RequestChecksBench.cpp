// What the server spends per request on its guards: finding the owner of a connection's client
// through sock_diag (with 0 and 2000 other open loopback connections in the kernel's table; and
// for accept batches of 1, 8 and 32 connections, asked together: see items/s), and
// turning a file parameter into its lock key, for a short existing path and for a 4096-byte path
// of 2048 missing components, the longest an agent may send.

#include "core/Paths.h"
#include "server/PeerOwner.h"

#include "common/LoopbackConnections.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using namespace tt;

namespace {

using Connections = test::LoopbackConnections;

void peerOwnerLookup(benchmark::State &state)
{
    Connections connections(1 + int(state.range(0)));
    if (connections.fds.size() < 2 * std::size_t(1 + state.range(0))) {
        state.SkipWithError("cannot open that many connections");
        return;
    }
    PeerOwner owners;
    const int accepted = connections.fds[1];
    if (owners.of(accepted) != ::geteuid()) {
        state.SkipWithError("the owner was not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(owners.of(accepted));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(peerOwnerLookup)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

// As the server asks: the connections of one accept batch in one request; time per connection.
void peerOwnerBatch(benchmark::State &state)
{
    Connections connections(int(state.range(0)));
    const std::vector<PeerOwner::Ends> &ends = connections.ends;
    PeerOwner owners;
    for (auto _ : state)
        benchmark::DoNotOptimize(owners.owners(ends));
    state.SetItemsProcessed(state.iterations() * std::int64_t(ends.size()));
}
BENCHMARK(peerOwnerBatch)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void canonicalExistingPath(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/project-file.c");
    for (auto _ : state)
        benchmark::DoNotOptimize(canonicalPath(file));
}
BENCHMARK(canonicalExistingPath)->Unit(benchmark::kMicrosecond);

void canonicalLongMissingPath(benchmark::State &state)
{
    QTemporaryDir dir;
    QString file = dir.path();
    while (file.size() < 4094)
        file += QStringLiteral("/a");
    for (auto _ : state)
        benchmark::DoNotOptimize(canonicalPath(file));
}
BENCHMARK(canonicalLongMissingPath)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Room for the 2000 open connections of the crowded case (two descriptors each).
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
