#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tt {

// The local socket through which a second application start reaches the running one. It lives
// in $XDG_RUNTIME_DIR (else a private folder under /tmp) and is named after a hash of the data
// folder, so each data folder has its own.
namespace InstanceSocket {

// Longest socket path the kernel takes (sun_path is 108 bytes with its NUL).
inline constexpr int maxPathBytes = 107;

// "<runtime dir>/tavitrelvo-<16 hex digits>.sock"; none when neither `runtimeDir` nor the
// fallback folder is a private folder of this user with room for the name.
std::optional<QString> path(const QString &dataDir, const QString &runtimeDir);
// The same with $XDG_RUNTIME_DIR.
std::optional<QString> path(const QString &dataDir);

// The request line a second start sends, and how it is read back.
QByteArray openMainWindowRequest(const QString &activationToken);
std::optional<QString> parseOpenMainWindowRequest(const QByteArray &line);

// noAnswer: something listens but takes no connection within 2 s (a stopped or hung instance) or
// does not answer in time; folderInTheWay: a folder stands at the socket's name.
enum class HandOver { delivered, noListener, noAnswer, folderInTheWay };
// Asks the instance listening at `socketPath` to open its main window and waits, at most
// `timeoutMs`, for its answer. Blocking; used before any event loop exists.
HandOver askToOpenMainWindow(const QString &socketPath, const QString &activationToken, int timeoutMs = 3000);

} // namespace InstanceSocket

// The running instance's end: listens at the socket (mode 0600) while it lives and reports each
// request. Only the holder of the data folder's lock may create it (it removes a stale socket).
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    bool listen(const QString &socketPath);
    QString errorString() const { return m_error; }

signals:
    // `activationToken` is the launcher's token (may be empty).
    void mainWindowRequested(const QString &activationToken);

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server;
    QString m_error;
};

} // namespace tt
