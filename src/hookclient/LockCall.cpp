#include "hookclient/LockCall.h"

#include "core/UniqueFd.h"
#include "hookclient/HookText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt::hook {

namespace {

constexpr std::size_t kMaxAnswer = 1 << 20;

// As Python names an OS error, so both clients say the same.
Failed connectionFailed(int error)
{
    return Failed("lock server connection failed: [Errno " + std::to_string(error) + "] " + std::strerror(error));
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The second word of the status line, when there is one.
std::string_view statusWord(std::string_view line)
{
    std::size_t at = 0;
    for (int word = 0; word < 2; ++word) {
        while (at < line.size() && isAsciiSpace(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !isAsciiSpace(line[at]))
            ++at;
        if (start == at)
            return {};
        if (word == 1)
            return line.substr(start, at - start);
    }
    return {};
}

std::string requestText(const std::string &endpoint, const QueryParams &params, int port)
{
    std::string query;
    for (const auto &[name, value] : params)
        query.append(query.empty() ? "" : "&").append(name).append(1, '=').append(percentEncode(value));
    return "GET " + endpoint + "?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

LockAnswer parseAnswer(const std::string &raw)
{
    const std::size_t headEnd = raw.find("\r\n\r\n");
    const std::string_view code = statusWord(std::string_view(raw).substr(0, raw.find("\r\n")));
    if (headEnd == std::string::npos || !allDigits(code))
        throw Failed("unreadable answer from the lock server");
    LockAnswer answer;
    answer.code = std::string(code.substr(std::min(code.find_first_not_of('0'), code.size() - 1)));
    try {
        answer.body = parseJson(std::string_view(raw).substr(headEnd + 4));
    } catch (const std::invalid_argument &) {
    }
    if (!answer.body.is_object())
        answer.body = nlohmann::json{{"status", "HTTP " + answer.code}};
    return answer;
}

const char *const kTooLate = "no answer from the lock server in time";

// One request on a non-blocking connection of its own, moved on whenever it is ready.
class Exchange
{
public:
    Exchange(int port, std::string request, double until) : m_port(port), m_request(std::move(request)), m_until(until)
    {
    }

    void start();
    // After poll said it is ready (or in error).
    void progress();
    // Its time ran out.
    void expire() { end(CallResult::Kind::failed, kTooLate); }

    bool done() const { return m_done; }
    int fd() const { return m_sock.get(); }
    short events() const { return m_state == State::receiving ? POLLIN : POLLOUT; }
    double deadline() const { return m_state == State::connecting ? m_connectBy : m_until; }
    const CallResult &result() const { return m_result; }

private:
    enum class State { connecting, sending, receiving };

    void end(CallResult::Kind kind, std::string why);
    void connected(int error);
    void send();
    void receive();

    int m_port;
    std::string m_request;
    double m_until;
    double m_connectBy = 0;
    UniqueFd m_sock;
    State m_state = State::connecting;
    std::size_t m_sent = 0;
    std::string m_raw;
    bool m_done = false;
    CallResult m_result;
};

void Exchange::start()
{
    const double left = m_until - now();
    if (left <= 0)
        return end(CallResult::Kind::failed, kTooLate);
    m_connectBy = now() + std::min(3.0, left);
    m_sock = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (m_sock.get() < 0)
        return end(CallResult::Kind::failed, connectionFailed(errno).what());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_sock.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        connected(0);
    else if (errno != EINPROGRESS)
        connected(errno);
}

void Exchange::progress()
{
    if (m_state == State::connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(m_sock.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        connected(error);
    } else if (m_state == State::sending) {
        send();
    } else {
        receive();
    }
}

void Exchange::connected(int error)
{
    if (error == ECONNREFUSED)
        return end(CallResult::Kind::notRunning, "nothing listens on 127.0.0.1:" + std::to_string(m_port));
    if (error != 0)
        return end(CallResult::Kind::failed, connectionFailed(error).what());
    m_state = State::sending;
    send();
}

void Exchange::send()
{
    while (m_sent < m_request.size()) {
        const ssize_t count = ::send(m_sock.get(), m_request.data() + m_sent, m_request.size() - m_sent, MSG_NOSIGNAL);
        if (count >= 0)
            m_sent += std::size_t(count);
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        else if (errno != EINTR)
            return end(CallResult::Kind::failed, connectionFailed(errno).what());
    }
    m_state = State::receiving;
    receive();
}

void Exchange::receive()
{
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::recv(m_sock.get(), chunk, sizeof chunk, 0);
        if (count == 0)
            break;
        if (count > 0) {
            m_raw.append(chunk, std::size_t(count));
            if (m_raw.size() > kMaxAnswer)
                return end(CallResult::Kind::failed, "oversized answer from the lock server");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            return end(CallResult::Kind::failed, connectionFailed(errno).what());
        }
    }
    try {
        m_result.answer = parseAnswer(m_raw);
        end(CallResult::Kind::answered, {});
    } catch (const Failed &why) {
        end(CallResult::Kind::failed, why.what());
    }
}

void Exchange::end(CallResult::Kind kind, std::string why)
{
    m_done = true;
    m_result.kind = kind;
    m_result.why = std::move(why);
    m_sock.reset();
}

} // namespace

nlohmann::json parseJson(std::string_view text)
{
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // Only what can begin a JSON value; this also refuses a byte order mark.
    if (text.empty() || std::string_view("{[\"-0123456789tfn").find(text.front()) == std::string_view::npos)
        throw std::invalid_argument("not JSON");
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error &error) {
        const std::string what = error.what();
        if (what.find("expected end of input") != std::string::npos)
            throw std::invalid_argument("extra data after the JSON value");
        const std::size_t at = what.find("] ");
        throw std::invalid_argument(at == std::string::npos ? what : what.substr(at + 2));
    }
}

std::vector<CallResult> callEach(StopGuard &guard, int port, const std::string &endpoint,
                                 const std::vector<QueryParams> &requests, double until, std::size_t width)
{
    std::vector<CallResult> results(requests.size());
    std::vector<std::pair<std::size_t, std::unique_ptr<Exchange>>> active;
    std::vector<pollfd> watched;
    std::size_t next = 0;
    bool refused = false;
    for (;;) {
        while (!refused && active.size() < std::max<std::size_t>(width, 1) && next < requests.size()) {
            auto exchange = std::make_unique<Exchange>(port, requestText(endpoint, requests[next], port), until);
            exchange->start();
            active.emplace_back(next++, std::move(exchange));
        }
        // Collect what has ended; a refused connection means the application is gone.
        for (auto it = active.begin(); it != active.end();) {
            if (!it->second->done()) {
                ++it;
                continue;
            }
            results[it->first] = it->second->result();
            refused = refused || results[it->first].kind == CallResult::Kind::notRunning;
            it = active.erase(it);
        }
        if (active.empty() && (refused || next == requests.size()))
            break;
        if (active.empty())
            continue;
        watched.clear();
        double soonest = until;
        for (const auto &[index, exchange] : active) {
            watched.push_back({exchange->fd(), exchange->events(), 0});
            soonest = std::min(soonest, exchange->deadline());
        }
        try {
            guard.waitForAny(watched.data(), watched.size(), soonest);
        } catch (const TimedOut &) {
        }
        const double time = now();
        for (std::size_t i = 0; i < active.size(); ++i) {
            Exchange &exchange = *active[i].second;
            if (watched[i].revents != 0)
                exchange.progress();
            if (!exchange.done() && time >= exchange.deadline())
                exchange.expire();
        }
    }
    for (; next < requests.size(); ++next)
        results[next] = {CallResult::Kind::notRunning, {}, "nothing listens on 127.0.0.1:" + std::to_string(port)};
    return results;
}

LockAnswer callLockServer(StopGuard &guard, int port, const std::string &endpoint, const QueryParams &params,
                          double until)
{
    CallResult result = std::move(callEach(guard, port, endpoint, {params}, until, 1).front());
    if (result.kind == CallResult::Kind::notRunning)
        throw NotRunning(result.why);
    if (result.kind == CallResult::Kind::failed)
        throw Failed(result.why);
    return std::move(result.answer);
}

int readPort(const std::string &dataDir)
{
    const std::string path = dataDir + (dataDir.ends_with('/') ? "port" : "/port");
    // Without blocking, and only a regular file: a named pipe there must not hang the edit.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        throw NotRunning("no port file in " + dataDir);
    struct stat info {
    };
    if (::fstat(fd.get(), &info) != 0)
        throw NotRunning("unreadable port file in " + dataDir);
    if (!S_ISREG(info.st_mode))
        throw NotRunning("the port file in " + dataDir + " is not a regular file");
    char buffer[64];
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0)
        throw NotRunning("unreadable port file in " + dataDir);
    std::string_view text(buffer, std::size_t(count));
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    const std::size_t digits = text.find_first_not_of('0');
    if (!allDigits(text) || digits == std::string_view::npos || text.size() - digits > 5 ||
        std::stoi(std::string(text.substr(digits))) >= 65536)
        throw NotRunning("unusable port file in " + dataDir);
    return std::stoi(std::string(text.substr(digits)));
}

} // namespace tt::hook
