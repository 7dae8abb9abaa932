#include "HeadlessServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <iostream>

namespace tt::test {

HeadlessServer::HeadlessServer() : HeadlessServer(Setup{})
{
}

HeadlessServer::HeadlessServer(Setup setup) : m_setup(std::move(setup))
{
    QDir().mkpath(home());
    if (m_setup.dataDir.isEmpty())
        m_setup.dataDir = m_root.path() + QStringLiteral("/data");
    if (m_setup.port == 0)
        m_setup.port = freeLoopbackPort(m_setup.explicitPort ? 1 : 2);
}

HeadlessServer::~HeadlessServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString HeadlessServer::binaryPath()
{
    return QStringLiteral(TT_BINARY_PATH);
}

QMap<QString, QString> HeadlessServer::environment() const
{
    QMap<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    const QString sandboxHome = home();
    env.insert(QStringLiteral("HOME"), sandboxHome);
    env.insert(QStringLiteral("TAVITRELVO_HOME"), sandboxHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandboxHome + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sandboxHome + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), sandboxHome + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("TAVITRELVO_NO_NOTIFY"), QStringLiteral("1"));
    // Never reach a real session or system bus: no inhibitor is taken, no notification shown.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tt-session-bus"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tt-system-bus"));
    env.remove(QStringLiteral("TAVITRELVO_PORT"));
    env.remove(QStringLiteral("TAVITRELVO_DATA_DIR"));
    for (auto it = m_setup.extraEnvironment.begin(); it != m_setup.extraEnvironment.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

bool HeadlessServer::launch()
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env;
    const QMap<QString, QString> values = environment();
    for (auto it = values.begin(); it != values.end(); ++it)
        env.insert(it.key(), it.value());
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_root.path());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_root.path() + QStringLiteral("/stderr.log"), QIODevice::Append);
    QStringList arguments{QStringLiteral("--headless"),
                          m_setup.explicitPort ? QStringLiteral("--port") : QStringLiteral("--preferred-port"),
                          QString::number(m_setup.port), QStringLiteral("--data-dir"), m_setup.dataDir};
    arguments += m_setup.extraArguments;
    if (m_setup.launcher.isEmpty())
        m_process->start(binaryPath(), arguments);
    else
        m_process->start(m_setup.launcher.first(), m_setup.launcher.mid(1) + QStringList{binaryPath()} + arguments);
    return m_process->waitForStarted(5000);
}

bool HeadlessServer::start(double seconds)
{
    if (!launch())
        return false;

    static const QRegularExpression listening(QStringLiteral("LISTENING http://127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const QRegularExpressionMatch match = listening.match(log());
        if (match.hasMatch()) {
            m_port = std::uint16_t(match.captured(1).toUInt());
            return true;
        }
        if (m_process->waitForFinished(20))
            return false;
    }
    return false;
}

int HeadlessServer::terminate(double seconds, int signalNumber)
{
    if (!m_process || m_process->state() != QProcess::Running)
        return -1;
    ::kill(pid_t(m_process->processId()), signalNumber);
    const bool finished = m_process->waitForFinished(int(seconds * 1000));
    if (!finished || m_process->exitStatus() != QProcess::NormalExit) {
        // Say why, with the server's own last words, so a failure in CI can be read.
        std::cerr << "headless server " << (finished ? "crashed" : "did not stop") << " after signal " << signalNumber
                  << "; its log:\n"
                  << log().right(4000).toStdString() << std::endl;
        return -1;
    }
    return m_process->exitCode();
}

bool HeadlessServer::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 HeadlessServer::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QString HeadlessServer::log() const
{
    QFile file(m_root.path() + QStringLiteral("/stderr.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool HeadlessServer::waitForLog(const QString &text, double seconds) const
{
    QElapsedTimer timer;
    timer.start();
    while (!log().contains(text)) {
        if (timer.elapsed() >= qint64(seconds * 1000))
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool HeadlessServer::waitForPortFile(std::uint16_t port, double seconds) const
{
    const QByteArray expected = QByteArray::number(port != 0 ? port : m_port) + '\n';
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QFile file(portFilePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == expected)
            return true;
        if (timer.elapsed() >= qint64(seconds * 1000))
            return false;
        QThread::msleep(5);
    }
}

} // namespace tt::test
