#pragma once

#include "core/Json.h"

#include <QProcess>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace tt::test {

// tests/agents-e2e/fake_model.py on a free loopback port: it answers an agent's model requests
// with a fixed list of tool calls and logs every request.
class FakeModel
{
public:
    // `script`: the path of fake_model.py; its scenario, port file and log go into `folder`.
    FakeModel(QString script, QString folder);
    ~FakeModel();
    FakeModel(const FakeModel &) = delete;
    FakeModel &operator=(const FakeModel &) = delete;

    // Starts the server with `calls` (fake_model.py's scenario form) and waits for its port; false
    // when it does not come up.
    bool start(const Json &calls);
    // The calls for the requests from now on; the log starts afresh.
    void setCalls(const Json &calls);
    quint16 port() const { return m_port; }

    // Every request so far, as logged.
    std::vector<Json> requests() const;
    // Whether a request so far (a tool result the agent sent back, say) holds `text`.
    bool sawText(const QString &text) const;
    // When the first request of each turn of the agent's main loop arrived (seconds), by the
    // number of tool results it carried.
    std::map<int, double> turnArrivals() const;

private:
    QString scenarioPath() const { return m_folder + QStringLiteral("/scenario.json"); }
    QString logPath() const { return m_folder + QStringLiteral("/model-requests.jsonl"); }
    QByteArray logText() const;

    QString m_script;
    QString m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace tt::test
