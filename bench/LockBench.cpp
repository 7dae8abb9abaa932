// Lock round trips over loopback HTTP as the hook scripts make them: one TCP connection per
// request, "Connection: close", the answer read to the end. One client for every server, so the
// figures differ only by the server.
//   LockBench roundtrip <tavitrelvo port> <etcd port> <folder> [rounds, default 200]
//     acquire + release of a file that does not exist, against etcd's lock + unlock through its
//     JSON gateway: on a lease granted once up front, and with a lease etcd grants per lock
//   LockBench grant <tavitrelvo port> <folder> [rounds, default 200]
//     the acquire of an existing 1 KiB file (hash, snapshot, index) against that of a missing
//     file, both with a full snapshot store, so that every snapshot prunes the oldest
//   LockBench busy-grant <tavitrelvo port> <folder> [samples, default 400]
//     the acquire of a new 1 KiB file while 16 grants of 60 MiB files have their copies in
//     flight, in bursts; only acquires that both start and end inside a burst count
//   LockBench status <tavitrelvo port> <folder> [rounds, default 2000]
//     an honest client's acquire + release (and /health) over 5,000 held locks of long paths,
//     alone and while two clients poll /status without pause; the server needs a lock lifetime
//     longer than the run
// Prints medians, 90th (99th) percentiles and ratios; exits 1 when any request failed.
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Answer {
    int status = 0; // 0: no answer
    Json body;
};

// One request on a fresh connection to 127.0.0.1:`port`; the answer once the server closed.
Answer request(std::uint16_t port, const std::string &method, const std::string &target, const std::string &body = {})
{
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that stops answering fails the request instead of holding up the run.
    const timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::string text =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    if (!body.empty())
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size())) {
        char buffer[16384];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) != 0;) {
            if (n > 0)
                reply.append(buffer, std::size_t(n));
            else if (errno != EINTR)
                break;
        }
    }
    ::close(fd);
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12)
        return answer;
    answer.status = std::atoi(reply.c_str() + 9);
    const std::size_t start = reply.find("\r\n\r\n");
    if (start != std::string::npos)
        answer.body = Json::parse(reply.begin() + std::ptrdiff_t(start) + 4, reply.end(), nullptr, false);
    return answer;
}

std::string percentEncoded(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string base64(const std::string &data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t chunk = std::uint32_t(std::uint8_t(data[i])) << 16 |
                                    (i + 1 < data.size() ? std::uint32_t(std::uint8_t(data[i + 1])) << 8 : 0) |
                                    (i + 2 < data.size() ? std::uint32_t(std::uint8_t(data[i + 2])) : 0);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        out += i + 1 < data.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < data.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

bool isStatus(const Answer &answer, const char *status)
{
    return answer.status == 200 && answer.body.is_object() && answer.body.value("status", "") == status;
}

class TaviTrelvo
{
public:
    explicit TaviTrelvo(std::uint16_t port) : m_port(port) {}

    Answer acquire(const std::string &file) const
    {
        return request(m_port, "GET", "/acquire?file=" + percentEncoded(file) + "&agent=" + agent + "&timeout=5");
    }
    bool release(const std::string &file) const
    {
        return isStatus(request(m_port, "GET", "/release?file=" + percentEncoded(file) + "&agent=" + agent),
                        "RELEASED");
    }
    Answer get(const std::string &target) const { return request(m_port, "GET", target); }

private:
    static constexpr const char *agent = "bench-agent";
    std::uint16_t m_port;
};

class Etcd
{
public:
    explicit Etcd(std::uint16_t port) : m_port(port) {}

    // A lease for many locks; empty when etcd gave none.
    std::string grantLease(int seconds) const
    {
        const Answer answer = request(m_port, "POST", "/v3/lease/grant", Json{{"TTL", seconds}}.dump());
        return answer.status == 200 && answer.body.is_object() ? answer.body.value("ID", "") : "";
    }
    // The key that holds the lock; empty on failure. Without a lease etcd grants one per lock.
    std::string lock(const std::string &name, const std::string &lease) const
    {
        Json body{{"name", base64(name)}};
        if (!lease.empty())
            body["lease"] = lease;
        const Answer answer = request(m_port, "POST", "/v3/lock/lock", body.dump());
        return answer.status == 200 && answer.body.is_object() ? answer.body.value("key", "") : "";
    }
    bool unlock(const std::string &key) const
    {
        return request(m_port, "POST", "/v3/lock/unlock", Json{{"key", key}}.dump()).status == 200;
    }

private:
    std::uint16_t m_port;
};

double milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

void printTimes(const char *label, const std::vector<double> &times)
{
    std::printf("%-44s median %6.3f ms, p90 %6.3f ms\n", label, percentile(times, 0.5), percentile(times, 0.9));
}

// Runs each contender once per round, in a rotating order so that each meets the others'
// after-effects alike. The first `warmUp` rounds are not kept.
void rotate(int rounds, int warmUp, std::vector<std::function<void(bool keep)>> contenders)
{
    for (int round = 0; round < warmUp + rounds; ++round) {
        for (std::size_t turn = 0; turn < contenders.size(); ++turn)
            contenders[(std::size_t(round) + turn) % contenders.size()](round >= warmUp);
    }
}

int roundTrips(std::uint16_t ourPort, std::uint16_t etcdPort, const std::string &folder, int rounds)
{
    const TaviTrelvo ours(ourPort);
    const Etcd etcd(etcdPort);
    const std::string lease = etcd.grantLease(3600);
    int failures = lease.empty();
    int serial = 0;
    std::vector<double> ourAcquire, ourRelease, ourBoth, etcdShared, etcdOwn;

    rotate(rounds, 20,
           {[&](bool keep) {
                const std::string file = folder + "/missing-" + std::to_string(serial++) + ".txt";
                bool granted = false, released = false;
                const double acquireMs = milliseconds([&] { granted = isStatus(ours.acquire(file), "GRANTED"); });
                const double releaseMs = milliseconds([&] { released = ours.release(file); });
                failures += !granted || !released;
                if (keep) {
                    ourAcquire.push_back(acquireMs);
                    ourRelease.push_back(releaseMs);
                    ourBoth.push_back(acquireMs + releaseMs);
                }
            },
            [&](bool keep) {
                const std::string name = "bench/shared-" + std::to_string(serial++);
                bool done = false;
                const double ms = milliseconds([&] {
                    const std::string key = etcd.lock(name, lease);
                    done = !key.empty() && etcd.unlock(key);
                });
                failures += !done;
                if (keep)
                    etcdShared.push_back(ms);
            },
            [&](bool keep) {
                const std::string name = "bench/own-" + std::to_string(serial++);
                bool done = false;
                const double ms = milliseconds([&] {
                    const std::string key = etcd.lock(name, {});
                    done = !key.empty() && etcd.unlock(key);
                });
                failures += !done;
                if (keep)
                    etcdOwn.push_back(ms);
            }});

    printTimes("tavitrelvo acquire (missing file)", ourAcquire);
    printTimes("tavitrelvo release", ourRelease);
    printTimes("tavitrelvo acquire + release", ourBoth);
    printTimes("etcd lock + unlock (one lease for all)", etcdShared);
    printTimes("etcd lock + unlock (a lease per lock)", etcdOwn);
    const double both = percentile(ourBoth, 0.5);
    const double shared = percentile(etcdShared, 0.5);
    std::printf("ratio acquire + release / etcd lock + unlock: %.2f (one lease for all), %.2f (a lease per lock); "
                "goal <= 0.35: %s\n",
                both / shared, both / percentile(etcdOwn, 0.5), both <= 0.35 * shared ? "met" : "missed");
    if (failures)
        std::printf("%d round trips failed\n", failures);
    return failures ? 1 : 0;
}

// A new 1 KiB file of its own content: an unchanged file granted again and again would look
// like an edit loop.
std::string writeSmallFile(const std::string &path, std::mt19937_64 &random)
{
    std::string content(1024, '\0');
    for (char &c : content)
        c = char('a' + random() % 26);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

int grants(std::uint16_t port, const std::string &folder, int rounds)
{
    const TaviTrelvo ours(port);
    std::mt19937_64 random(18);
    int failures = 0;
    int serial = 0;

    // Past the store's 100 records first, so that every snapshot below prunes one.
    for (int i = 0; i < 110; ++i) {
        const std::string file = writeSmallFile(folder + "/fill-" + std::to_string(i) + ".txt", random);
        failures += !isStatus(ours.acquire(file), "GRANTED") || !ours.release(file);
    }

    std::vector<double> existing, missing;
    rotate(rounds, 10,
           {[&](bool keep) {
                const std::string file = folder + "/missing-" + std::to_string(serial++) + ".txt";
                bool granted = false;
                const double ms = milliseconds([&] { granted = isStatus(ours.acquire(file), "GRANTED"); });
                failures += !granted || !ours.release(file);
                if (keep)
                    missing.push_back(ms);
            },
            [&](bool keep) {
                const std::string file =
                    writeSmallFile(folder + "/existing-" + std::to_string(serial++) + ".txt", random);
                Answer answer;
                const double ms = milliseconds([&] { answer = ours.acquire(file); });
                failures += !isStatus(answer, "GRANTED") || !answer.body.contains("snapshot") || !ours.release(file);
                if (keep)
                    existing.push_back(ms);
            }});

    printTimes("acquire of a missing file", missing);
    printTimes("acquire of an existing 1 KiB file (snapshot)", existing);
    const double difference = percentile(existing, 0.5) - percentile(missing, 0.5);
    std::printf("existing - missing: %.3f ms, ratio existing/missing %.2f; goal <= 0.3 ms above: %s\n", difference,
                percentile(existing, 0.5) / percentile(missing, 0.5), difference <= 0.3 ? "met" : "missed");
    if (failures)
        std::printf("%d grants failed\n", failures);
    return failures ? 1 : 0;
}

// Writes a file of `bytes` bytes of data (no holes, which a copy would skip).
bool writeDataFile(const std::string &path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char('a' + i % 23);
    for (std::size_t written = 0; written < bytes; written += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), bytes - written)));
    return bool(out);
}

int busyGrants(std::uint16_t port, const std::string &folder, int samples)
{
    const TaviTrelvo ours(port);
    constexpr int copies = 16;
    constexpr std::size_t copyBytes = std::size_t(60) << 20;
    std::mt19937_64 random(19);
    std::vector<std::string> large;
    for (int i = 0; i < copies; ++i) {
        large.push_back(folder + "/large-" + std::to_string(i) + ".bin");
        if (!writeDataFile(large.back(), copyBytes)) {
            std::printf("cannot write %s\n", large.back().c_str());
            return 1;
        }
    }
    int failures = 0;
    int serial = 0;
    int bursts = 0;
    std::vector<double> times;
    // A burst: the 16 grants at once, small grants one after another until their copies are done.
    // Each large file is granted once a burst, far below the loop breaker's rate.
    while (int(times.size()) < samples && bursts < 30) {
        ++bursts;
        std::atomic<int> inFlight = copies;
        std::vector<Answer> answers(copies);
        std::vector<std::thread> agents;
        for (int i = 0; i < copies; ++i) {
            agents.emplace_back([&, i] {
                answers[std::size_t(i)] = ours.acquire(large[std::size_t(i)]);
                --inFlight;
            });
        }
        // Time for the sixteen requests to reach the server; an acquire counts only when it starts
        // and ends with copies still in flight.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (inFlight > 0) {
            const std::string file = writeSmallFile(folder + "/small-" + std::to_string(serial++) + ".txt", random);
            const bool busy = inFlight > 0;
            Answer answer;
            const double ms = milliseconds([&] { answer = ours.acquire(file); });
            failures += !isStatus(answer, "GRANTED") || !answer.body.contains("snapshot") || !ours.release(file);
            if (busy && inFlight > 0)
                times.push_back(ms);
        }
        for (std::thread &agent : agents)
            agent.join();
        for (int i = 0; i < copies; ++i) {
            const Answer &answer = answers[std::size_t(i)];
            failures += !isStatus(answer, "GRANTED") || !answer.body.contains("snapshot") ||
                        !ours.release(large[std::size_t(i)]);
            // The copies of a burst go at once: the disk holds one burst's at most.
            if (answer.body.is_object() && answer.body.contains("snapshot"))
                ::unlink(answer.body["snapshot"].get<std::string>().c_str());
        }
    }
    for (const std::string &file : large)
        ::unlink(file.c_str());
    if (times.empty()) {
        std::printf("no acquire ran while the copies were in flight\n");
        return 1;
    }
    std::printf("acquire of a 1 KiB file, 16 copies of 60 MiB in flight: median %6.3f ms, p99 %6.3f ms "
                "(%zu acquires in %d bursts); goal p99 < 5 ms: %s\n",
                percentile(times, 0.5), percentile(times, 0.99), times.size(), bursts,
                percentile(times, 0.99) < 5 ? "met" : "missed");
    if (failures)
        std::printf("%d grants failed\n", failures);
    return failures ? 1 : 0;
}

// The honest client's round trips while others hold many locks, alone and while two clients ask
// for /status as fast as they are answered.
int statusLoad(std::uint16_t port, const std::string &folder, int rounds)
{
    const TaviTrelvo ours(port);
    constexpr int heldCount = 5000;
    int failures = 0;
    const std::string deep = folder + "/" + std::string(160, 'p') + "/" + std::string(60, 'q');
    for (int i = 0; i < heldCount; ++i) {
        const std::string target = "/acquire?file=" + percentEncoded(deep + "/held-" + std::to_string(i) + ".txt") +
                                   "&agent=holder-" + std::to_string(i % 7);
        failures += !isStatus(ours.get(target), "GRANTED");
    }
    if (failures) {
        std::printf("%d of %d locks not granted\n", failures, heldCount);
        return 1;
    }

    int serial = 0;
    struct Times {
        std::vector<double> both, health;
    };
    const auto honestRounds = [&](Times &times) {
        for (int round = 0; round < rounds; ++round) {
            const std::string file = folder + "/honest-" + std::to_string(serial++) + ".txt";
            bool done = false;
            const double ms =
                milliseconds([&] { done = isStatus(ours.acquire(file), "GRANTED") && ours.release(file); });
            failures += !done;
            times.both.push_back(ms);
            times.health.push_back(milliseconds([&] { failures += ours.get("/health").status != 200; }));
        }
    };

    Times alone;
    honestRounds(alone);

    std::atomic<bool> polling = true;
    std::atomic<int> polls = 0;
    std::atomic<int> pollFailures = 0;
    std::vector<double> statusMs[2];
    std::vector<std::thread> pollers;
    for (int p = 0; p < 2; ++p) {
        pollers.emplace_back([&, p] {
            while (polling) {
                Answer answer;
                const double ms = milliseconds([&] { answer = ours.get("/status"); });
                if (answer.status != 200 || !answer.body.is_object() || answer.body["locks"].size() < heldCount)
                    ++pollFailures;
                statusMs[p].push_back(ms);
                ++polls;
            }
        });
    }
    while (polls < 2) // both pollers have had an answer: they are in their stride
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Times polled;
    honestRounds(polled);
    polling = false;
    for (std::thread &poller : pollers)
        poller.join();
    failures += pollFailures;
    std::vector<double> allStatus = statusMs[0];
    allStatus.insert(allStatus.end(), statusMs[1].begin(), statusMs[1].end());

    const auto printWithTail = [](const char *label, const std::vector<double> &times) {
        std::printf("%-52s median %7.3f ms, p99 %8.3f ms\n", label, percentile(times, 0.5), percentile(times, 0.99));
    };
    printWithTail("acquire + release, 5,000 locks held", alone.both);
    printWithTail("acquire + release, two clients polling /status", polled.both);
    printWithTail("/health, 5,000 locks held", alone.health);
    printWithTail("/health, two clients polling /status", polled.health);
    printWithTail("/status over 5,000 locks (as the pollers saw it)", allStatus);
    const double ratio = percentile(polled.both, 0.99) / percentile(alone.both, 0.99);
    std::printf("polled/alone p99 of acquire + release: %.2f over %d rounds each, %d /status answers; "
                "goal <= 3: %s\n",
                ratio, rounds, int(allStatus.size()), ratio <= 3 ? "met" : "missed");
    if (failures)
        std::printf("%d requests failed\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "roundtrip" && (argc == 5 || argc == 6)) {
        return roundTrips(std::uint16_t(std::atoi(argv[2])), std::uint16_t(std::atoi(argv[3])), argv[4],
                          argc == 6 ? std::max(5, std::atoi(argv[5])) : 200);
    }
    if (mode == "grant" && (argc == 4 || argc == 5))
        return grants(std::uint16_t(std::atoi(argv[2])), argv[3], argc == 5 ? std::max(5, std::atoi(argv[4])) : 200);
    if (mode == "busy-grant" && (argc == 4 || argc == 5))
        return busyGrants(std::uint16_t(std::atoi(argv[2])), argv[3],
                          argc == 5 ? std::max(5, std::atoi(argv[4])) : 400);
    if (mode == "status" && (argc == 4 || argc == 5)) {
        return statusLoad(std::uint16_t(std::atoi(argv[2])), argv[3],
                          argc == 5 ? std::max(100, std::atoi(argv[4])) : 2000);
    }
    std::fprintf(stderr, "usage: LockBench roundtrip <tavitrelvo port> <etcd port> <folder> [rounds]\n"
                         "       LockBench grant <tavitrelvo port> <folder> [rounds]\n"
                         "       LockBench busy-grant <tavitrelvo port> <folder> [samples]\n"
                         "       LockBench status <tavitrelvo port> <folder> [rounds]\n");
    return 64;
}
