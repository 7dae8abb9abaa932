// What the server spends per request on its guards: finding the owner of a connection's client
// through sock_diag (with 0 and 2000 other open loopback connections in the kernel's table; and
// for accept batches of 1, 8 and 32 connections, asked together: see items/s), and
// turning a file parameter into its lock key, for a short existing path and for a 4096-byte path
// of 2048 missing components, the longest an agent may send.

#include "core/Config.h"
#include "server/PeerOwner.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace tt;

namespace {

// A listening socket on 127.0.0.1 and `count` accepted connections to it.
struct Connections {
    int listener = -1;
    std::vector<int> fds;

    explicit Connections(int count)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 4096);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        for (int i = 0; i < count; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                break;
            fds.push_back(client);
            fds.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        }
    }
    ~Connections()
    {
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }
};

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
    std::vector<PeerOwner::Ends> ends;
    for (std::size_t i = 1; i < connections.fds.size(); i += 2) {
        PeerOwner::Ends connection{};
        socklen_t size = sizeof connection.peer;
        ::getpeername(connections.fds[i], reinterpret_cast<sockaddr *>(&connection.peer), &size);
        size = sizeof connection.local;
        ::getsockname(connections.fds[i], reinterpret_cast<sockaddr *>(&connection.local), &size);
        ends.push_back(connection);
    }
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
