#pragma once

#include "server/PeerOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tt::test {

// A listener on 127.0.0.1 and up to `count` connections to it. `fds` holds each client end
// followed by its accepted end; `ends` the accepted ends' addresses as the server sees them.
struct LoopbackConnections {
    int listener = -1;
    std::vector<int> fds;
    std::vector<PeerOwner::Ends> ends;

    explicit LoopbackConnections(int count)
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
            if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(client);
                return;
            }
            PeerOwner::Ends connection{};
            socklen_t peerSize = sizeof connection.peer;
            const int accepted =
                ::accept4(listener, reinterpret_cast<sockaddr *>(&connection.peer), &peerSize, SOCK_CLOEXEC);
            connection.local = address;
            fds.push_back(client);
            fds.push_back(accepted);
            ends.push_back(connection);
        }
    }
    ~LoopbackConnections()
    {
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }
    LoopbackConnections(const LoopbackConnections &) = delete;
    LoopbackConnections &operator=(const LoopbackConnections &) = delete;
};

} // namespace tt::test
