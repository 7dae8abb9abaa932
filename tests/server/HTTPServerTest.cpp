#include "server/HTTPServer.h"

#include "common/CloseAtOnceBursts.h"
#include "common/LoopbackHttp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tt;
using namespace std::chrono_literals;

namespace {

// Spins the event loop until `done` holds or ten seconds pass.
void spinUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

// Runs a blocking client on its own thread while the server's event loop turns on this one.
template <typename F> auto whileServing(F client) -> decltype(client())
{
    auto result = std::async(std::launch::async, std::move(client));
    spinUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
    return result.get();
}

// --- a plain POSIX client, used from the client thread ---------------------------------------

int connectTo(std::uint16_t port, in_addr_t host = INADDR_LOOPBACK)
{
    const int fd = tt::test::connectLoopback(port, host);
    if (fd < 0)
        return -1;
    const timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server may close early; the caller checks what came back
        sent += n;
    }
}

// Everything the server sends until it closes (or resets) the connection.
QByteArray readToEnd(int fd)
{
    QByteArray received;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return received;
        received.append(chunk, n);
    }
}

QByteArray exchange(std::uint16_t port, const QByteArray &request)
{
    const int fd = connectTo(port);
    sendAll(fd, request);
    QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

QByteArray expectedAnswer(const QByteArray &statusLine, const QByteArray &body)
{
    return statusLine +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// --- a server on a free port with a replaceable handler ---------------------------------------

class HTTPServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = tt::test::freeLoopbackPort();
        server = std::make_unique<HTTPServer>(
            std::vector<std::uint16_t>{port}, [this](const ServerState &state) { states.push_back(state); },
            [this](const HTTPRequest &request, std::shared_ptr<ConnectionContext> context,
                   std::shared_ptr<Reply> reply) {
                requests.push_back(request);
                handler(request, std::move(context), std::move(reply));
            });
        server->start();
        spinUntil([this] { return !states.empty(); });
        ASSERT_EQ(states.front(), ServerState::listening(port));
    }

    std::uint16_t port = 0;
    std::vector<ServerState> states;
    std::vector<HTTPRequest> requests;
    HTTPServer::Handler handler = [](const HTTPRequest &, std::shared_ptr<ConnectionContext>,
                                     std::shared_ptr<Reply> reply) {
        reply->send(HTTPResponse::json(200, Json::object()));
    };
    std::unique_ptr<HTTPServer> server;
};

const QByteArray okAnswer = expectedAnswer("HTTP/1.1 200 OK", "{}\n");
const QByteArray badRequestAnswer = expectedAnswer("HTTP/1.1 400 Bad Request", "{\"status\":\"BAD_REQUEST\"}\n");
const QByteArray shuttingDownAnswer =
    expectedAnswer("HTTP/1.1 503 Status",
                   "{\"message\":\"TaviTrelvo is stopping; the file was not locked\",\"status\":\"SHUTTING_DOWN\"}\n");

} // namespace

TEST_F(HTTPServerTest, ParsesRequestHeadsAsSent)
{
    using Map = QMap<QString, QString>;
    const struct {
        const char *head;
        HTTPRequest expected;
    } cases[] = {
        {"GET /health HTTP/1.1\r\n\r\n", {"GET", "/health", {}, {}}},
        {"get health\r\n\r\n", {"GET", "/health", {}, {}}},
        {"POST   /x    HTTP/1.1   extra\r\n\r\n", {"POST", "/x", {}, {}}},
        {"GET /acquire?file=%2Ftmp%2Fa%20b.txt&agent=x&agent=y&flag HTTP/1.1\r\n\r\n",
         {"GET", "/acquire", Map{{"file", "/tmp/a b.txt"}, {"agent", "y"}, {"flag", ""}}, {}}},
        {"GET /q?v=a+b%2Bc&amp=%26%3D&eq=1=2 HTTP/1.1\r\n\r\n",
         {"GET", "/q", Map{{"v", "a+b+c"}, {"amp", "&="}, {"eq", "1=2"}}, {}}},
        {"GET /a%20b/%C3%A9 HTTP/1.1\r\n\r\n", {"GET", "/a b/\u00e9", {}, {}}},
        {"GET / HTTP/1.1\r\nOrigin:   http://evil.example  \r\nX-A: 1\r\nx-a: 2\r\nno colon here\r\n"
         "\tHost\t:\t127.0.0.1:1: x\t\r\nEmpty:\r\n\r\n",
         {"GET",
          "/",
          {},
          Map{{"origin", "http://evil.example"}, {"x-a", "2"}, {"host", "127.0.0.1:1: x"}, {"empty", ""}}}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.head);
        requests.clear();
        EXPECT_EQ(whileServing([&] { return exchange(port, testCase.head); }), okAnswer);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, testCase.expected.method);
        EXPECT_EQ(requests[0].path, testCase.expected.path);
        EXPECT_EQ(requests[0].query, testCase.expected.query);
        EXPECT_EQ(requests[0].headers, testCase.expected.headers);
    }
}

TEST_F(HTTPServerTest, AnswersUnparsableHeadsWithBadRequest)
{
    for (const char *head :
         {"GET\r\n\r\n", "GET/health\r\n\r\n", "\r\n\r\n", "GET /a%zz HTTP/1.1\r\n\r\n", "GET /a|b HTTP/1.1\r\n\r\n",
          "GET /a?b=%zz HTTP/1.1\r\n\r\n", "GET /a{b} HTTP/1.1\r\n\r\n"}) {
        SCOPED_TRACE(head);
        EXPECT_EQ(whileServing([&] { return exchange(port, head); }), badRequestAnswer);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(HTTPServerTest, AssemblesAHeadSentInSmallPackets)
{
    // The terminator itself is split across packets.
    const QByteArray answer = whileServing([&] {
        const int fd = connectTo(port);
        for (const char *piece : {"GET /hea", "lth?a=1 HTTP/1.1\r", "\nHost: x\r\n", "\r", "\n"}) {
            sendAll(fd, piece);
            std::this_thread::sleep_for(5ms);
        }
        QByteArray received = readToEnd(fd);
        ::close(fd);
        return received;
    });
    EXPECT_EQ(answer, okAnswer);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/health");
    EXPECT_EQ(requests[0].headers.value("host"), "x");
}

TEST_F(HTTPServerTest, IgnoresBytesAfterTheHead)
{
    const QByteArray request = "POST /first HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /second HTTP/1.1\r\n\r\n";
    EXPECT_EQ(whileServing([&] { return exchange(port, request); }), okAnswer);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/first");
}

TEST_F(HTTPServerTest, ClosesWithoutAnswerWhenNoHeadArrives)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"over-long head", QByteArray(40000, 'a')},
        {"peer closes mid-head", "GET /health HTTP/1.1\r\nHost: x\r\n"},
        {"peer closes at once", ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QByteArray answer = whileServing([&] {
            const int fd = connectTo(port);
            sendAll(fd, testCase.bytes);
            ::shutdown(fd, SHUT_WR);
            QByteArray received = readToEnd(fd);
            ::close(fd);
            return received;
        });
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
    }
    EXPECT_TRUE(requests.empty());
    // The server is still serving.
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET / HTTP/1.1\r\n\r\n"); }), okAnswer);
}

TEST_F(HTTPServerTest, AHeadOfTheLimitIsAnsweredAndOneByteMoreIsNot)
{
    // A head (the bytes before the blank line) of exactly `length` bytes.
    const auto headOf = [](qsizetype length) {
        QByteArray head = "GET /limit HTTP/1.1\r\nX-Pad: ";
        head += QByteArray(length - head.size(), 'p');
        return head + "\r\n\r\n";
    };
    const struct {
        const char *name;
        qsizetype length;
        bool answered;
    } heads[] = {{"at the limit", HeadReader::maxBuffered, true},
                 {"one byte over", HeadReader::maxBuffered + 1, false}};
    // However the bytes arrive: at once, in receive-sized pieces, or with the blank line alone.
    const struct {
        const char *name;
        std::vector<qsizetype> cuts; // offsets where a new send begins; negative: from the end
    } splits[] = {{"one send", {}},
                  {"receive-sized pieces", {16384, 32768}},
                  {"blank line apart", {-4}},
                  {"last byte of the head apart", {-5}}};
    for (const auto &head : heads) {
        for (const auto &split : splits) {
            SCOPED_TRACE(std::string(head.name) + ", " + split.name);
            const QByteArray bytes = headOf(head.length);
            std::vector<qsizetype> cuts;
            for (qsizetype cut : split.cuts)
                cuts.push_back(cut < 0 ? bytes.size() + cut : cut);
            cuts.push_back(bytes.size());
            requests.clear();
            const QByteArray answer = whileServing([&] {
                const int fd = connectTo(port);
                qsizetype from = 0;
                for (qsizetype cut : cuts) {
                    sendAll(fd, bytes.mid(from, cut - from));
                    from = cut;
                    std::this_thread::sleep_for(5ms);
                }
                QByteArray received = readToEnd(fd);
                ::close(fd);
                return received;
            });
            EXPECT_EQ(answer, head.answered ? okAnswer : QByteArray());
            EXPECT_EQ(requests.size(), head.answered ? 1u : 0u);
        }
    }
}

TEST_F(HTTPServerTest, UnreadRequestBytesDoNotCostTheClientItsAnswer)
{
    // Bytes the server never reads (a body) make its close a reset, and a reset throws away
    // whatever of the answer is still queued for a client that reads slowly. The client here
    // takes its time and has a small receive buffer, so most of a long answer is still queued
    // when the server closes.
    const QByteArray longBody(256 * 1024, 'a');
    const HTTPResponse longAnswer{200, longBody, QStringLiteral("text/plain")};
    handler = [&](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        reply->send(longAnswer);
    };
    for (const qsizetype bodySize : {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(40000)}) {
        SCOPED_TRACE(bodySize);
        const QByteArray request = "POST /upload HTTP/1.1\r\nContent-Length: " + QByteArray::number(bodySize) +
                                   "\r\n\r\n" + QByteArray(bodySize, 'b');
        const QByteArray answer = whileServing([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                return QByteArray("no connection");
            }
            const timeval timeout{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            sendAll(fd, request);
            QByteArray received;
            char chunk[1024];
            for (;;) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                received.append(chunk, n);
            }
            ::close(fd);
            return received;
        });
        EXPECT_EQ(answer.size(), HTTPServer::serialize(longAnswer).size());
        EXPECT_TRUE(answer == HTTPServer::serialize(longAnswer));
    }
}

TEST_F(HTTPServerTest, ClientThatStopsSendingIsGoneAndStillGetsItsAnswer)
{
    bool goneCalled = false;
    handler = [&](const HTTPRequest &, std::shared_ptr<ConnectionContext> context, std::shared_ptr<Reply> reply) {
        context->onClientGone([&goneCalled, reply] {
            goneCalled = true;
            reply->send(HTTPResponse::json(499, Json{{"status", "CANCELLED"}}));
        });
    };
    const QByteArray answer = whileServing([&] {
        const int fd = connectTo(port);
        sendAll(fd, "GET /acquire HTTP/1.1\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        QByteArray received = readToEnd(fd);
        ::close(fd);
        return received;
    });
    EXPECT_TRUE(goneCalled);
    EXPECT_EQ(answer, expectedAnswer("HTTP/1.1 499 Client Closed Request", "{\"status\":\"CANCELLED\"}\n"));
}

TEST_F(HTTPServerTest, ABodyByteAfterDispatchDoesNotMarkTheClientGone)
{
    std::shared_ptr<ConnectionContext> pending;
    std::shared_ptr<Reply> replyLater;
    bool goneCalled = false;
    handler = [&](const HTTPRequest &, std::shared_ptr<ConnectionContext> context, std::shared_ptr<Reply> reply) {
        context->onClientGone([&goneCalled] { goneCalled = true; });
        pending = context;
        replyLater = std::move(reply);
    };
    std::atomic<bool> dispatched = false;
    std::atomic<bool> bodySentAndClosed = false;
    auto client = std::async(std::launch::async, [&] {
        const int fd = connectTo(port);
        sendAll(fd, "POST /acquire HTTP/1.1\r\n\r\n");
        while (!dispatched)
            std::this_thread::sleep_for(1ms);
        sendAll(fd, "x");
        ::shutdown(fd, SHUT_WR);
        bodySentAndClosed = true;
        QByteArray received = readToEnd(fd);
        ::close(fd);
        return received;
    });
    spinUntil([&] { return bool(replyLater); });
    dispatched = true;
    spinUntil([&] { return bool(bodySentAndClosed); });
    // Give the server's loop the chance to see the byte and the close that follows it.
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_FALSE(goneCalled);
    EXPECT_FALSE(pending->isGone());
    replyLater->send(HTTPResponse::json(200, Json::object()));
    spinUntil([&] { return client.wait_for(0s) == std::future_status::ready; });
    EXPECT_EQ(client.get(), okAnswer);
}

TEST_F(HTTPServerTest, WritesExactlyTheStatusLineFourHeadersAndBody)
{
    handler = [](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        reply->send(HTTPResponse::json(503, Json{{"status", "SHUTTING_DOWN"}, {"a/b", "/tmp/x"}}));
    };
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET / HTTP/1.1\r\n\r\n"); }),
              expectedAnswer("HTTP/1.1 503 Status", "{\"a/b\":\"/tmp/x\",\"status\":\"SHUTTING_DOWN\"}\n"));
}

TEST(HTTPResponseTest, StatusLinesAndJsonBodies)
{
    for (const auto &[status, line] :
         std::vector<std::pair<int, QByteArray>>{{200, "HTTP/1.1 200 OK"},
                                                 {423, "HTTP/1.1 423 Locked"},
                                                 {499, "HTTP/1.1 499 Client Closed Request"},
                                                 {418, "HTTP/1.1 418 Status"},
                                                 {500, "HTTP/1.1 500 Status"}}) {
        EXPECT_TRUE(HTTPServer::serialize(HTTPResponse::json(status, Json::object())).startsWith(line + "\r\n"))
            << status;
    }
    EXPECT_EQ(HTTPResponse::json(200, Json{{"b", 1}, {"a", Json::array({"x/y"})}}).body, "{\"a\":[\"x/y\"],\"b\":1}\n");
    // A string that is not UTF-8 cannot be written: the body falls back to an empty object.
    EXPECT_EQ(HTTPResponse::json(200, Json{{"bad", std::string("\xff")}}).body, "{}\n");
    EXPECT_EQ(HTTPResponse::json(200, Json::object()).contentType, "application/json; charset=utf-8");
}

TEST_F(HTTPServerTest, EveryEndOfAConnectionClosesItsDescriptor)
{
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    handler = [](const HTTPRequest &request, std::shared_ptr<ConnectionContext> context, std::shared_ptr<Reply> reply) {
        if (request.path == "/answer")
            reply->send(HTTPResponse::json(200, Json::object()));
        else if (request.path == "/when-gone")
            context->onClientGone([reply] { reply->send(HTTPResponse::json(499, Json::object())); });
        // Any other path drops the reply unanswered.
    };
    const struct {
        const char *name;
        QByteArray bytes;
        bool closeWrite; // leave right after sending
        bool reset;      // abort instead of reading the answer
    } cases[] = {
        {"answered", "GET /answer HTTP/1.1\r\n\r\n", false, false},
        {"bad request", "GET\r\n\r\n", false, false},
        {"dropped reply", "GET /drop HTTP/1.1\r\n\r\n", false, false},
        {"over-long head", QByteArray(40000, 'a'), false, false},
        {"peer closes mid-head", "GET /answer HTTP/1.1\r\n", true, false},
        {"answered once gone", "GET /when-gone HTTP/1.1\r\n\r\n", true, false},
        {"reset while waiting", "GET /when-gone HTTP/1.1\r\n\r\n", false, true},
    };
    const qsizetype before = openDescriptors();
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        whileServing([&] {
            const int fd = connectTo(port);
            sendAll(fd, testCase.bytes);
            if (testCase.closeWrite)
                ::shutdown(fd, SHUT_WR);
            if (testCase.reset) {
                std::this_thread::sleep_for(50ms);
                const linger abortive{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            } else {
                readToEnd(fd);
            }
            ::close(fd);
            return 0;
        });
        spinUntil([&] { return openDescriptors() == before; });
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST_F(HTTPServerTest, HandlerMisuseNeitherHangsNorDoublesAnswers)
{
    // Answering twice writes the first answer only.
    handler = [](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        reply->send(HTTPResponse::json(200, Json::object()));
        reply->send(HTTPResponse::json(404, Json::object()));
    };
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET / HTTP/1.1\r\n\r\n"); }), okAnswer);

    // A reply dropped without an answer still answers (the handler has gone away), instead of
    // leaving the connection open.
    handler = [](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply>) {};
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET / HTTP/1.1\r\n\r\n"); }), shuttingDownAnswer);

    // Answering, or dropping the reply, on another thread is carried over to the server's.
    std::vector<std::thread> workers;
    handler = [&workers](const HTTPRequest &request, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        const bool answer = request.path == "/answer";
        workers.emplace_back([answer, reply = std::move(reply)]() mutable {
            if (answer)
                reply->send(HTTPResponse::json(200, Json::object()));
            reply = nullptr;
        });
    };
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET /answer HTTP/1.1\r\n\r\n"); }), okAnswer);
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET /drop HTTP/1.1\r\n\r\n"); }), shuttingDownAnswer);
    for (std::thread &worker : workers)
        worker.join();
}

TEST_F(HTTPServerTest, AnsweringAClientThatResetItsConnectionDoesNotStopTheProcess)
{
    std::shared_ptr<Reply> replyLater;
    bool goneCalled = false;
    handler = [&](const HTTPRequest &, std::shared_ptr<ConnectionContext> context, std::shared_ptr<Reply> reply) {
        context->onClientGone([&goneCalled] { goneCalled = true; });
        replyLater = std::move(reply);
    };
    whileServing([&] {
        const int fd = connectTo(port);
        sendAll(fd, "GET /acquire HTTP/1.1\r\n\r\n");
        // Wait until the server has the request, then reset the connection.
        char byte;
        const timeval brief{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
        ::recv(fd, &byte, 1, 0);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        return 0;
    });
    spinUntil([&] { return goneCalled; });
    ASSERT_TRUE(goneCalled);
    ASSERT_TRUE(replyLater);

    // With the default disposition a write to a reset socket would raise SIGPIPE and end the test
    // process; the server must write without it.
    const auto previous = ::signal(SIGPIPE, SIG_DFL);
    HTTPResponse large = HTTPResponse::json(200, Json{{"pad", std::string(1 << 20, 'x')}});
    replyLater->send(large);
    replyLater->send(large);
    ::signal(SIGPIPE, previous);

    handler = [](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        reply->send(HTTPResponse::json(200, Json::object()));
    };
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET / HTTP/1.1\r\n\r\n"); }), okAnswer);
}

TEST_F(HTTPServerTest, StopClosesPendingConnectionsAndLateAnswersAreIgnored)
{
    std::shared_ptr<Reply> replyLater;
    handler = [&](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
        replyLater = std::move(reply);
    };
    auto client = std::async(std::launch::async, [&] { return exchange(port, "GET /acquire HTTP/1.1\r\n\r\n"); });
    spinUntil([&] { return bool(replyLater); });
    server->stop();
    EXPECT_EQ(server->port(), std::nullopt);
    spinUntil([&] { return client.wait_for(0s) == std::future_status::ready; });
    EXPECT_EQ(client.get(), QByteArray());
    replyLater->send(HTTPResponse::json(200, Json::object()));
    server.reset();
    replyLater->send(HTTPResponse::json(200, Json::object()));
    EXPECT_EQ(whileServing([&] { return connectTo(port); }), -1);
}

// --- port choice --------------------------------------------------------------------------------

namespace {

ServerState startAndWait(HTTPServer &server, std::vector<ServerState> &states)
{
    server.start();
    EXPECT_TRUE(states.empty()) << "reported from inside start()";
    spinUntil([&] { return !states.empty(); });
    return states.empty() ? ServerState::starting() : states.front();
}

std::unique_ptr<HTTPServer> serverOn(std::vector<std::uint16_t> ports, std::vector<ServerState> &states)
{
    return std::make_unique<HTTPServer>(
        std::move(ports), [&states](const ServerState &state) { states.push_back(state); },
        [](const HTTPRequest &, std::shared_ptr<ConnectionContext>, std::shared_ptr<Reply> reply) {
            reply->send(HTTPResponse::json(200, Json::object()));
        });
}

} // namespace

TEST(HTTPServerPortTest, EveryCandidateTakenNamesFirstAndLastPort)
{
    // One port held by a plain listener, the other by a second server of our own: neither is shared.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    std::vector<ServerState> firstStates;
    const std::uint16_t second = tt::test::freeLoopbackPort();
    auto first = serverOn({second}, firstStates);
    ASSERT_EQ(startAndWait(*first, firstStates), ServerState::listening(second));

    std::vector<ServerState> states;
    auto server = serverOn({occupant.serverPort(), second}, states);
    EXPECT_EQ(
        startAndWait(*server, states),
        ServerState::failed(QStringLiteral("Ports %1\u2013%2 are all in use").arg(occupant.serverPort()).arg(second)));
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(server->port(), std::nullopt);
}

TEST(HTTPServerPortTest, ALaterFreePortIsListenedOn)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const std::uint16_t free = tt::test::freeLoopbackPort();
    std::vector<ServerState> states;
    auto server = serverOn({occupant.serverPort(), free}, states);
    EXPECT_EQ(startAndWait(*server, states), ServerState::listening(free));
    EXPECT_EQ(server->port(), free);
    const QByteArray answer = whileServing([&] { return exchange(free, "GET / HTTP/1.1\r\n\r\n"); });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(HTTPServerTest, IsReachableOnlyAt127001)
{
    // Every 127/8 address reaches this host; one bound to all addresses would answer here too.
    const int other = connectTo(port, INADDR_LOOPBACK + 1);
    EXPECT_EQ(other, -1) << "reachable at 127.0.0.2";
    if (other >= 0)
        ::close(other);
}

// Another user's client that closes right after its request leaves the kernel a socket without
// an owner, reported as root's; such a request must never reach the handler.
TEST_F(HTTPServerTest, RequestsOfAnotherUserThatCloseAtOnceNeverReachTheHandler)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run clients as another user";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(
        whileServing([&] { return test::closeAtOnceBursts(nobody, port, 8, 100, {"GET /acquire HTTP/1.1\r\n\r\n"}); }));
    // Connections are taken in arrival order, and each request is read as it is taken: once this
    // one is answered, every request of the bursts has been dealt with.
    EXPECT_EQ(whileServing([&] { return exchange(port, "GET /after HTTP/1.1\r\n\r\n"); }), okAnswer);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.size(), 1u) << requests.size() - 1 << " of 800 close-at-once requests were handled";
    EXPECT_EQ(requests.back().path, "/after");
}

TEST(HTTPServerPortTest, AStopBeforeTheStateIsReportedDropsTheReport)
{
    // SIGTERM at start-up: the server listened, but its report is still queued when it stops.
    for (const bool shutDown : {false, true}) {
        std::vector<ServerState> states;
        auto server = serverOn({tt::test::freeLoopbackPort()}, states);
        server->start();
        ASSERT_TRUE(server->port()) << "listening starts at once; only the report waits";
        if (shutDown)
            server->shutDown(std::chrono::milliseconds(100));
        else
            server->stop();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(states.empty()) << "a stopped server reported " << int(states.front().kind);
    }
}

TEST(HTTPServerPortTest, NothingToTryFails)
{
    const struct {
        std::vector<std::uint16_t> ports;
        QString message;
    } cases[] = {{{}, "No port available"}, {{0, 1}, "Invalid port 0"}};
    for (const auto &testCase : cases) {
        std::vector<ServerState> states;
        auto server = serverOn(testCase.ports, states);
        EXPECT_EQ(startAndWait(*server, states), ServerState::failed(testCase.message));
    }
}

TEST(ConnectionContextTest, EachCallbackRunsAtMostOnce)
{
    ConnectionContext context;
    int replaced = 0;
    int stored = 0;
    context.onClientGone([&] { ++replaced; });
    context.onClientGone([&] { ++stored; });
    context.markGone();
    context.markGone();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(stored, 1);

    int late = 0;
    context.onClientGone([&] { ++late; }); // already gone: runs at once, is not stored
    context.markGone();
    EXPECT_EQ(late, 1);

    ConnectionContext cleared;
    int dropped = 0;
    cleared.onClientGone([&] { ++dropped; });
    cleared.clearCallback();
    cleared.markGone();
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(cleared.isGone());
}
