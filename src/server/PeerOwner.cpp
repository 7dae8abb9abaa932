#include "server/PeerOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

std::optional<uid_t> PeerOwner::fromProcTable(const sockaddr_in &peer, const sockaddr_in &local)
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
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table)) {
        char localText[64];
        char remoteText[64];
        unsigned uid = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, " %*d: %63s %63s %*x %*x:%*x %*x:%*x %*x %u %*d %lu", localText, remoteText, &uid,
                        &inode) == 4 &&
            std::strcmp(localText, wantedLocal) == 0 && std::strcmp(remoteText, wantedRemote) == 0) {
            found = true;
            if (inode != 0)
                owner = uid_t(uid);
        }
    }
    std::fclose(table);
    return owner;
}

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
    return owners({{peer, local}}).front();
}

std::vector<std::optional<uid_t>> PeerOwner::owners(const std::vector<Ends> &connections)
{
    std::vector<std::optional<uid_t>> found(connections.size());
    std::vector<Answer> answers(connections.size(), Answer::none);
    askKernel(connections, found, answers);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        // A socket the kernel reported (live or not) is settled. "No such socket" is settled
        // once sock_diag has found any socket: before that it may mean no TCP support at all.
        const bool settled = answers[i] == Answer::socket || (answers[i] == Answer::noSocket && m_kernelFindsSockets);
        if (!settled)
            found[i] = fromProcTable(connections[i].peer, connections[i].local);
    }
    return found;
}

void PeerOwner::askKernel(const std::vector<Ends> &connections, std::vector<std::optional<uid_t>> &found,
                          std::vector<Answer> &answers)
{
    if (m_netlink < 0)
        openNetlink();
    if (m_netlink < 0 || connections.empty())
        return;

    // One message asks for all of them; the kernel answers each one before sendto returns.
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 request;
    };
    const unsigned first = m_sequence + 1;
    m_sequence += unsigned(connections.size());
    std::vector<Request> requests(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Request &message = requests[i];
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST;
        message.header.nlmsg_seq = first + unsigned(i);
        message.request.sdiag_family = AF_INET;
        message.request.sdiag_protocol = IPPROTO_TCP;
        message.request.idiag_states = ~0u;
        // The client's socket: its source is the peer's address, its destination ours.
        message.request.id.idiag_sport = connections[i].peer.sin_port;
        message.request.id.idiag_dport = connections[i].local.sin_port;
        message.request.id.idiag_src[0] = connections[i].peer.sin_addr.s_addr;
        message.request.id.idiag_dst[0] = connections[i].local.sin_addr.s_addr;
        message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const std::size_t bytes = requests.size() * sizeof(Request);
    if (::sendto(m_netlink, requests.data(), bytes, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) !=
        ssize_t(bytes))
        return;

    // One answer (the socket, or an error) per request, one datagram each, all queued already.
    constexpr unsigned batch = 32;
    constexpr std::size_t answerSize = 2048;
    if (m_answers.size() < batch * answerSize)
        m_answers.resize(batch * answerSize);
    std::size_t answered = 0;
    while (answered < connections.size()) {
        mmsghdr messages[batch] = {};
        iovec vectors[batch];
        for (unsigned i = 0; i < batch; ++i) {
            vectors[i] = {m_answers.data() + i * answerSize, answerSize};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const auto want = unsigned(std::min<std::size_t>(batch, connections.size() - answered));
        const int count = ::recvmmsg(m_netlink, messages, want, MSG_DONTWAIT, nullptr);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // nothing more (answers dropped for want of buffer space are looked up by other means)
        for (int m = 0; m < count; ++m) {
            const char *buffer = m_answers.data() + std::size_t(m) * answerSize;
            const std::size_t received = messages[m].msg_len;
            // The netlink macros cast in the old style; the same walk, spelled out.
            for (std::size_t at = 0; at + sizeof(nlmsghdr) <= received;) {
                const auto *reply = reinterpret_cast<const nlmsghdr *>(buffer + at);
                if (reply->nlmsg_len < sizeof(nlmsghdr) || at + reply->nlmsg_len > received)
                    break;
                at += NLMSG_ALIGN(reply->nlmsg_len);
                const unsigned index = reply->nlmsg_seq - first;
                if (index >= connections.size())
                    continue; // an answer to an earlier lookup
                ++answered;
                if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    answers[index] = Answer::noSocket;
                    continue;
                }
                answers[index] = Answer::socket;
                m_kernelFindsSockets = true;
                inet_diag_msg socket{};
                std::memcpy(&socket, reinterpret_cast<const char *>(reply) + NLMSG_HDRLEN, sizeof socket);
                if (socket.idiag_inode != 0)
                    found[index] = uid_t(socket.idiag_uid);
            }
        }
    }
}

} // namespace tt
