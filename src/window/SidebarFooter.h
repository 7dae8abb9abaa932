#pragma once

#include "server/ServerState.h"

#include <QWidget>

class QLabel;

namespace tt {
class AppModel;
class ServerDot;
} // namespace tt

namespace tt::win {

// Under the sidebar's list: the lock server's address and whether the computer is kept awake.
class SidebarFooter : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarFooter(AppModel &model, QWidget *parent = nullptr);
    QString serverLabelText() const;
    QString keepAwakeText() const;
    ServerDot *serverDot() const { return m_dot; }

    // "127.0.0.1:PORT" while listening, "starting…", or "server offline" after a failure.
    static QString serverText(const ServerState &state);

private:
    void refresh();
    AppModel &m_model;
    ServerDot *m_dot;
    QLabel *m_server;
    QLabel *m_awakeSymbol;
    QLabel *m_awake;
};

} // namespace tt::win
