#pragma once

#include "server/ServerState.h"

#include <QWidget>

namespace tt {

// A 7 x 7 filled circle: green listening, red failed, gray starting.
class ServerDot : public QWidget
{
    Q_OBJECT
public:
    explicit ServerDot(const ServerState &state = ServerState::starting(), QWidget *parent = nullptr);
    void setState(const ServerState &state);
    ServerState state() const { return m_state; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ServerState m_state;
};

} // namespace tt
