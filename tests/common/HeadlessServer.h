#pragma once

#include "LoopbackHttp.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <memory>

namespace tt::test {

// The real `tavitrelvo --headless` in a sandbox: a temporary HOME, TAVITRELVO_HOME and data
// folder, notifications off, no reachable D-Bus, a free port. Standard error goes to a file the
// test can read at any time. The process is killed when the fixture goes away.
class HeadlessServer
{
public:
    struct Setup {
        std::uint16_t port = 0;     // 0: a free one
        bool explicitPort = true;   // "--port" (no fallback) or "--preferred-port"
        QString dataDir;            // empty: "<sandbox>/data"
        QStringList extraArguments; // appended after the fixture's own options
        QMap<QString, QString> extraEnvironment;
        // A program (and its arguments) that starts the binary: it is run with the binary's path
        // and arguments after these, and must exec it (so the pid stays). Empty: none.
        QStringList launcher;
    };

    HeadlessServer();
    explicit HeadlessServer(Setup setup);
    ~HeadlessServer();
    HeadlessServer(const HeadlessServer &) = delete;
    HeadlessServer &operator=(const HeadlessServer &) = delete;

    // Launches the binary and waits for its LISTENING line; false when it does not come (the
    // log then says why).
    bool start(double seconds = 20);
    // Launches the binary without waiting for anything.
    bool launch();
    // Sends `signalNumber` (SIGTERM by default), then waits; the exit status, or -1 when the
    // process did not exit normally in time.
    int terminate(double seconds = 10, int signalNumber = SIGTERM);
    bool running() const;
    qint64 pid() const;

    // The port from the LISTENING line (0 before start() succeeded).
    std::uint16_t port() const { return m_port; }
    // The port the fixture asked for.
    std::uint16_t requestedPort() const { return m_setup.port; }
    QString dataDir() const { return m_setup.dataDir; }
    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString sandbox() const { return m_root.path(); }
    QString portFilePath() const { return dataDir() + QStringLiteral("/port"); }
    // The environment the server runs with (also right for scripts that talk to it).
    QMap<QString, QString> environment() const;

    // Standard error so far.
    QString log() const;
    // Waits until the log holds `text`.
    bool waitForLog(const QString &text, double seconds = 10) const;
    // Waits until the port file holds `port` (default: the listening one) and a line feed. The
    // server writes it before its LISTENING line; this waits for files taken over later.
    bool waitForPortFile(std::uint16_t port = 0, double seconds = 5) const;

    HttpReply get(const QByteArray &target, double seconds = 15) const { return httpGet(m_port, target, seconds); }

    static QString binaryPath();

private:
    Setup m_setup;
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    std::uint16_t m_port = 0;
};

} // namespace tt::test
