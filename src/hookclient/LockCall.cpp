#include "hookclient/LockCall.h"

#include "hookclient/HookText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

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

std::string exchange(StopGuard &guard, int port, const std::string &request, double until)
{
    const auto left = [&] {
        const double remaining = until - now();
        if (remaining <= 0)
            throw TimedOut{};
        return remaining;
    };
    FileDescriptor sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        throw connectionFailed(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const double connectBy = now() + std::min(3.0, left());
    if (::connect(sock.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        int error = errno;
        if (error == EINPROGRESS) {
            guard.waitFor(sock.get(), POLLOUT, connectBy);
            socklen_t size = sizeof error;
            ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        }
        if (error == ECONNREFUSED)
            throw NotRunning("nothing listens on 127.0.0.1:" + std::to_string(port));
        if (error != 0)
            throw connectionFailed(error);
    }
    for (std::size_t sent = 0; sent < request.size();) {
        left();
        const ssize_t count = ::send(sock.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count >= 0)
            sent += std::size_t(count);
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            guard.waitFor(sock.get(), POLLOUT, until);
        else if (errno != EINTR)
            throw connectionFailed(errno);
    }
    std::string raw;
    char chunk[65536];
    for (;;) {
        left();
        const ssize_t count = ::recv(sock.get(), chunk, sizeof chunk, 0);
        if (count == 0)
            break;
        if (count > 0) {
            raw.append(chunk, std::size_t(count));
            if (raw.size() > kMaxAnswer)
                throw Failed("oversized answer from the lock server");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            guard.waitFor(sock.get(), POLLIN, until);
        } else if (errno != EINTR) {
            throw connectionFailed(errno);
        }
    }
    return raw;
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

LockAnswer callLockServer(StopGuard &guard, int port, const std::string &endpoint, const QueryParams &params,
                          double until)
{
    std::string query;
    for (const auto &[name, value] : params)
        query += (query.empty() ? "" : "&") + name + "=" + percentEncode(value);
    const std::string request = "GET " + endpoint + "?" + query +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    std::string raw;
    try {
        raw = exchange(guard, port, request, until);
    } catch (const TimedOut &) {
        throw Failed("no answer from the lock server in time");
    }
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

int readPort(const std::string &dataDir)
{
    const std::string path = dataDir + (dataDir.ends_with('/') ? "port" : "/port");
    // Without blocking, and only a regular file: a named pipe there must not hang the edit.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
