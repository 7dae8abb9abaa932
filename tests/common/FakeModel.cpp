#include "FakeModel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace tt::test {

FakeModel::FakeModel(QString script, QString folder) : m_script(std::move(script)), m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

FakeModel::~FakeModel()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool FakeModel::start(const Json &calls)
{
    setCalls(calls);
    const QString portFile = m_folder + QStringLiteral("/model-port");
    QFile::remove(portFile);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                     {m_script, QStringLiteral("--scenario"), scenarioPath(), QStringLiteral("--port-file"), portFile,
                      QStringLiteral("--log"), logPath()});
    if (!m_process->waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_port = quint16(file.readAll().trimmed().toUInt());
            return m_port != 0;
        }
        QThread::msleep(20);
    }
    return false;
}

void FakeModel::setCalls(const Json &calls)
{
    QFile::remove(logPath());
    // Replaced in one step: the server reads it again for each request.
    const QString temporary = scenarioPath() + QStringLiteral(".tmp");
    QFile file(temporary);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::fromStdString(Json{{"calls", calls}, {"final", "done"}}.dump()));
        file.close();
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(scenarioPath()).constData());
    }
}

QByteArray FakeModel::logText() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<Json> FakeModel::requests() const
{
    std::vector<Json> requests;
    for (const QByteArray &line : logText().split('\n')) {
        const Json request = Json::parse(line.toStdString(), nullptr, false);
        if (request.is_object())
            requests.push_back(request);
    }
    return requests;
}

bool FakeModel::sawText(const QString &text) const
{
    const std::string wanted = toStd(text);
    for (const Json &request : requests())
        if (request.value("body", Json()).dump().find(wanted) != std::string::npos)
            return true;
    return false;
}

std::map<int, double> FakeModel::turnArrivals() const
{
    std::map<int, double> arrivals;
    for (const Json &request : requests()) {
        const Json turn = request.value("turn", Json());
        if (turn.is_number_integer())
            arrivals.emplace(turn.get<int>(), request.value("at", 0.0)); // the first of each turn stays
    }
    return arrivals;
}

} // namespace tt::test
