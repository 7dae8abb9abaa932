#include "server/PeerOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tt {

PeerOwner::PeerOwner()
{
    openNetlink();
}

void PeerOwner::openNetlink()
{
    m_netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_netlink < 0)
        return;
    const timeval timeout{1, 0}; // the kernel answers at once; never hang the serving thread
    ::setsockopt(m_netlink, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

PeerOwner::~PeerOwner()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
}

namespace {

// The same answer from the text table of the kernel's TCP sockets, for a kernel without
// sock_diag for TCP: slower (one line per socket), so only a fallback.
std::optional<uid_t> ownerFromProcTable(const sockaddr_in &peer, const sockaddr_in &local)
{
    FILE *table = std::fopen("/proc/net/tcp", "re");
    if (!table)
        return std::nullopt;
    // Addresses are written as the 32-bit value in hexadecimal, ports in host order.
    char wantedLocal[32];
    char wantedRemote[32];
    std::snprintf(wantedLocal, sizeof wantedLocal, "%08X:%04X", unsigned(peer.sin_addr.s_addr),
                  unsigned(ntohs(peer.sin_port)));
    std::snprintf(wantedRemote, sizeof wantedRemote, "%08X:%04X", unsigned(local.sin_addr.s_addr),
                  unsigned(ntohs(local.sin_port)));
    std::optional<uid_t> owner;
    char line[512];
    while (!owner && std::fgets(line, sizeof line, table)) {
        char localText[64];
        char remoteText[64];
        unsigned uid = 0;
        if (std::sscanf(line, " %*d: %63s %63s %*x %*x:%*x %*x:%*x %*x %u", localText, remoteText, &uid) == 3 &&
            std::strcmp(localText, wantedLocal) == 0 && std::strcmp(remoteText, wantedRemote) == 0)
            owner = uid_t(uid);
    }
    std::fclose(table);
    return owner;
}

} // namespace

std::optional<uid_t> PeerOwner::of(int fd)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 || local.sin_family != AF_INET ||
        peer.sin_family != AF_INET)
        return std::nullopt;

    if (const auto owner = askKernel(peer, local))
        return owner;
    return ownerFromProcTable(peer, local);
}

std::optional<uid_t> PeerOwner::askKernel(const sockaddr_in &peer, const sockaddr_in &local)
{
    if (m_netlink < 0)
        openNetlink();
    if (m_netlink < 0)
        return std::nullopt;

    // The client's socket: its source is the peer's address, its destination ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++m_sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_if = 0;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) !=
        ssize_t(sizeof message))
        return std::nullopt;

    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(m_netlink, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return std::nullopt;
        // The netlink macros cast in the old style; the same walk, spelled out.
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= std::size_t(received);) {
            const auto *reply = reinterpret_cast<const nlmsghdr *>(buffer + at);
            if (reply->nlmsg_len < sizeof(nlmsghdr) || at + reply->nlmsg_len > std::size_t(received))
                break;
            at += NLMSG_ALIGN(reply->nlmsg_len);
            if (reply->nlmsg_seq != m_sequence)
                continue; // an answer to an earlier lookup that timed out
            if (reply->nlmsg_type == NLMSG_ERROR || reply->nlmsg_type == NLMSG_DONE)
                return std::nullopt;
            if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            inet_diag_msg socket{};
            std::memcpy(&socket, reinterpret_cast<const char *>(reply) + NLMSG_HDRLEN, sizeof socket);
            return uid_t(socket.idiag_uid);
        }
    }
}

} // namespace tt
