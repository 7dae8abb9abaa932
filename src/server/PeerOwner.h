#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace tt {

// Finds the user that owns the other end of a loopback TCP connection accepted here: the kernel's
// socket table is asked through sock_diag netlink for exactly this connection (its four
// addresses), the way `ss -e` finds a socket's owner. One instance per thread; it keeps its
// netlink socket open between lookups.
class PeerOwner
{
public:
    PeerOwner();
    ~PeerOwner();
    PeerOwner(const PeerOwner &) = delete;
    PeerOwner &operator=(const PeerOwner &) = delete;

    // The two ends of an accepted IPv4 connection.
    struct Ends {
        sockaddr_in peer;
        sockaddr_in local;
    };

    // The uid owning the client socket of the accepted IPv4 connection `fd`; none unless the
    // kernel knows that socket as a live one, open in some process (it has an inode). A client
    // that has closed already leaves a socket without one, which the kernel reports as root's
    // (a time-wait socket keeps no owner). Without sock_diag for TCP the kernel's text table
    // (/proc/net/tcp) is read instead.
    std::optional<uid_t> of(int fd);
    // The same for several connections at once, in their order: one request to the kernel.
    std::vector<std::optional<uid_t>> owners(const std::vector<Ends> &connections);

    // The answer from the kernel's text table of TCP sockets: one line per socket, so slower;
    // for kernels without sock_diag for TCP.
    static std::optional<uid_t> fromProcTable(const sockaddr_in &peer, const sockaddr_in &local);

private:
    // What sock_diag said of one connection.
    enum class Answer { none, noSocket, socket };

    void openNetlink();
    void askKernel(const std::vector<Ends> &connections, std::vector<std::optional<uid_t>> &found,
                   std::vector<Answer> &answers);

    int m_netlink = -1;
    bool m_kernelFindsSockets = false;
    unsigned m_sequence = 0;
    std::vector<char> m_answers;
};

} // namespace tt
