#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace tt::test {

// Starts `processes` children running as `uid` (groups dropped); each sends `count` requests,
// taking `heads` in turn, on connections it closes at once without reading an answer. True when
// every child could switch user, connect and send.
inline bool closeAtOnceBursts(uid_t uid, std::uint16_t port, int processes, int count,
                              const std::vector<QByteArray> &heads)
{
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only calls that are safe after fork() in a threaded process.
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 0; i < count; ++i) {
                const QByteArray &head = heads[std::size_t(i + p) % heads.size()];
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                    ::_exit(4);
                if (::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size())
                    ::_exit(5);
                ::close(fd);
            }
            ::_exit(0);
        }
        if (child > 0)
            children.push_back(child);
    }
    bool allSent = int(children.size()) == processes;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        allSent = allSent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allSent;
}

} // namespace tt::test
