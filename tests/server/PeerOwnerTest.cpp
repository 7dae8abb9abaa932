#include "server/PeerOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using tt::PeerOwner;

namespace {

// A listener on 127.0.0.1 and `count` connections to it, with both ends of each as the server
// sees them.
struct Loopback {
    int listener = -1;
    std::vector<int> fds;
    std::vector<PeerOwner::Ends> ends;

    explicit Loopback(int count)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 128);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        for (int i = 0; i < count; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                return;
            PeerOwner::Ends connection{};
            socklen_t peerSize = sizeof connection.peer;
            const int accepted = ::accept4(listener, reinterpret_cast<sockaddr *>(&connection.peer), &peerSize, 0);
            connection.local = address;
            fds.push_back(client);
            fds.push_back(accepted);
            ends.push_back(connection);
        }
    }
    ~Loopback()
    {
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }
};

TEST(PeerOwnerTest, FindsTheOwnerOfEveryConnectionOfABatchAndNoneForAnUnknownOne)
{
    Loopback loopback(45); // more answers than one receive takes
    ASSERT_EQ(loopback.ends.size(), 45u);
    PeerOwner owners;
    EXPECT_EQ(owners.of(loopback.fds[1]), ::geteuid());

    std::vector<PeerOwner::Ends> asked = loopback.ends;
    PeerOwner::Ends unknown = loopback.ends.front();
    unknown.peer.sin_port = htons(1); // no socket has these ends
    asked.insert(asked.begin() + 10, unknown);
    const std::vector<std::optional<uid_t>> found = owners.owners(asked);
    ASSERT_EQ(found.size(), asked.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == 10)
            EXPECT_FALSE(found[i]) << "a connection nobody has was given an owner";
        else
            EXPECT_EQ(found[i], ::geteuid()) << i;
    }
    // The kernel's text table, for kernels without sock_diag, gives the same answers.
    EXPECT_EQ(PeerOwner::fromProcTable(loopback.ends[3].peer, loopback.ends[3].local), ::geteuid());
    EXPECT_FALSE(PeerOwner::fromProcTable(unknown.peer, unknown.local));
}

} // namespace
