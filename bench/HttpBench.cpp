// The loopback server with a trivial handler, as the server under load for bench/http.sh:
//   HttpBench <port>
// Prints "READY <port>" once listening; runs until killed.
#include "server/HTTPServer.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: HttpBench <port>\n");
        return 64;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const tt::HTTPResponse answer = tt::HTTPResponse::json(200, tt::Json{{"status", "OK"}});
    tt::HTTPServer server(
        {port},
        [](const tt::ServerState &state) {
            if (state.kind == tt::ServerState::Kind::listening) {
                std::printf("READY %u\n", state.port);
            } else {
                std::fprintf(stderr, "HttpBench: %s\n", qPrintable(state.message));
                QCoreApplication::exit(1);
            }
            std::fflush(stdout);
        },
        [&answer](const tt::HTTPRequest &, std::shared_ptr<tt::ConnectionContext>, std::shared_ptr<tt::Reply> reply) {
            reply->send(answer);
        });
    server.start();
    return app.exec();
}
