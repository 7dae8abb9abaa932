#pragma once

// Helpers for tests that run the agent-side scripts: a scriptable stand-in for the lock server and
// a runner that keeps the event loop turning while a script runs, so an in-process server answers.

#include "agents/ScriptInstaller.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <ostream>

namespace tt::test {

// One request as the stand-in server saw it.
struct SeenRequest {
    QString path;                 // "/acquire"
    QMap<QString, QString> query; // decoded values
    QByteArray head;              // the raw request head
};

// Answers each request with whatever `answer` returns for it: a whole raw HTTP response
// (status line, headers, body) or an empty array to close without answering.
class FakeLockServer
{
public:
    using Answer = std::function<QByteArray(const SeenRequest &)>;

    explicit FakeLockServer(Answer answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    const QList<SeenRequest> &requests() const { return m_requests; }

    static QByteArray json(int status, const QByteArray &body)
    {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size() + 1) +
               "\r\nConnection: close\r\n\r\n" + body + "\n";
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SeenRequest request;
            request.head = buffer->left(end);
            const QList<QByteArray> requestLine = request.head.left(request.head.indexOf("\r\n")).split(' ');
            const QUrl url(QString::fromLatin1(requestLine.value(1)));
            request.path = url.path();
            for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                request.query.insert(name, value);
            m_requests << request;
            const QByteArray response = m_answer(request);
            if (!response.isEmpty())
                socket->write(response);
            socket->disconnectFromHost();
        });
    }

    Answer m_answer;
    QTcpServer m_server;
    QList<SeenRequest> m_requests;
};

// The two programs the hook script can run: the native client, or the Python program when the
// client is not installed.
enum class HookProgram { native, python };

inline const char *hookProgramLabel(HookProgram program)
{
    return program == HookProgram::native ? "native" : "python";
}
inline void PrintTo(HookProgram program, std::ostream *out)
{
    *out << hookProgramLabel(program);
}

// Leaves only `program` beside the hook script in `bin`, so a run can only pass through it.
inline bool keepOnly(HookProgram program, const QString &bin)
{
    const QString client = bin + u'/' + ScriptInstaller::hookClientName;
    const QString python = bin + u'/' + ScriptInstaller::hookProgramName;
    if (!QFileInfo(client).isExecutable() || !QFileInfo::exists(python))
        return false;
    return QFile::remove(program == HookProgram::native ? python : client);
}

// A data directory with the scripts installed in its "bin" folder and an optional port file.
class ScriptSandbox
{
public:
    ScriptSandbox()
    {
        m_installed = ScriptInstaller::install(dataDir() + QStringLiteral("/bin"));
        QDir().mkpath(work());
    }
    // With only `program` left for the hook script to run.
    explicit ScriptSandbox(HookProgram program) : ScriptSandbox()
    {
        m_kept = !m_installed.error && keepOnly(program, dataDir() + QStringLiteral("/bin"));
    }

    bool installed() const { return !m_installed.error.has_value() && m_kept; }
    QString dataDir() const { return m_root.path() + QStringLiteral("/data"); }
    QString hook() const { return m_installed.hook; }
    QString mcp() const { return m_installed.mcp; }
    // A folder for files to lock.
    QString work() const { return m_root.path() + QStringLiteral("/work"); }

    void writePort(const QByteArray &content)
    {
        QFile file(dataDir() + QStringLiteral("/port"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }
    void writePort(quint16 port) { writePort(QByteArray::number(port) + '\n'); }

private:
    QTemporaryDir m_root;
    ScriptInstaller::Installed m_installed;
    bool m_kept = true;
};

// The environment scripts run with: the test's own, without proxies or an agent id unless given.
inline QProcessEnvironment scriptEnvironment(const QMap<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "TAVITRELVO_AGENT"})
        env.remove(QString::fromLatin1(name));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

struct ScriptRun {
    int exitCode = -1; // -1: did not finish in time or crashed
    QByteArray out;
    QByteArray err;
};

// Starts the hook under dash (the shell the agents' "sh -c" reaches on Debian) with `input` on
// standard input.
inline std::unique_ptr<QProcess> startHook(const QString &hook, const QStringList &arguments, const QByteArray &input,
                                           const QProcessEnvironment &env = scriptEnvironment())
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->start(QStringLiteral("dash"), QStringList{hook} + arguments);
    process->waitForStarted(5000);
    process->write(input);
    process->waitForBytesWritten(5000); // the script may be waited for without an event loop
    process->closeWriteChannel();
    return process;
}

// Waits for a started script while the event loop keeps running.
inline ScriptRun finish(QProcess &process, int milliseconds = 30000)
{
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    ScriptRun run;
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    else {
        process.kill();
        process.waitForFinished(2000);
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline ScriptRun runHook(const QString &hook, const QStringList &arguments, const QByteArray &input,
                         const QProcessEnvironment &env = scriptEnvironment())
{
    auto process = startHook(hook, arguments, input, env);
    return finish(*process);
}

} // namespace tt::test
