#include "server/PeerOwner.h"

#include "common/LoopbackConnections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include <vector>

using tt::PeerOwner;

namespace {

using Loopback = tt::test::LoopbackConnections;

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

// A client that closed at once leaves a socket without a process (a time-wait one), which the
// kernel reports as root's. Nobody owns it: it must not pass as root.
TEST(PeerOwnerTest, AClientThatHasClosedHasNoOwnerInEitherOfTheKernelsTables)
{
    Loopback loopback(1);
    ASSERT_EQ(loopback.ends.size(), 1u);
    PeerOwner owners;
    const PeerOwner::Ends ends = loopback.ends.front();
    ASSERT_EQ(owners.owners({ends}).front(), ::geteuid());
    ::close(loopback.fds[0]); // the client end; the accepted end stays open, as in the server
    loopback.fds[0] = -1;

    struct Case {
        const char *table;
        std::function<std::optional<uid_t>()> owner;
    };
    const std::vector<Case> cases = {
        {"sock_diag", [&] { return owners.owners({ends}).front(); }},
        {"/proc/net/tcp", [&] { return PeerOwner::fromProcTable(ends.peer, ends.local); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // The kernel settles the closed socket within moments.
        std::optional<uid_t> owner = c.owner();
        for (int i = 0; i < 200 && owner; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            owner = c.owner();
        }
        EXPECT_FALSE(owner) << "a closed client was given the owner " << *owner;
    }
}

} // namespace
