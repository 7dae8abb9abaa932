#pragma once

// An X server of a test's own (Xvfb) on a display number nobody uses, and the check for the
// tools that tests of the desktop need.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <unistd.h>

namespace tt::test {

inline QString missingTools(const QStringList &tools)
{
    QStringList missing;
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing.join(u' ');
}

// CI installs every tool (tools/install-deps.sh test); only a developer's machine may lack them.
#define TT_REQUIRE_TOOLS(...)                                                                                          \
    do {                                                                                                               \
        const QString missing = ::tt::test::missingTools({__VA_ARGS__});                                               \
        if (!missing.isEmpty()) {                                                                                      \
            if (qEnvironmentVariable("CI") == u"true")                                                                 \
                FAIL() << "missing on CI: " << missing.toStdString();                                                  \
            GTEST_SKIP() << "needs " << missing.toStdString() << " (tools/install-deps.sh test)";                      \
        }                                                                                                              \
    } while (false)

class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;
    ~XvfbDisplay() { shutDown(); }

    bool start()
    {
        for (int display = 160 + int(::getpid() % 300); display < 1000; display += 11) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(QStringLiteral("Xvfb"),
                            {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_process.waitForStarted(5000))
                return false;
            const QDeadlineTimer deadline(10000);
            while (!QFile::exists(socket) && m_process.state() == QProcess::Running && !deadline.hasExpired())
                QThread::msleep(20);
            if (QFile::exists(socket) && m_process.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(display);
                return true;
            }
            shutDown(); // lost a race for the number: try the next one
        }
        return false;
    }

    // Ends the server, as a crash or a logout would.
    void shutDown()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace tt::test
