#include "server/PeerOwner.h"

#include "common/LoopbackConnections.h"

#include <gtest/gtest.h>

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

} // namespace
