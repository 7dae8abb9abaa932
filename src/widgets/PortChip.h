#pragma once

#include "widgets/KeyboardFocus.h"

#include <QWidget>

class QLabel;

namespace tt {

class AppModel;
class FlashFlag;
class ServerDot;

// The lock server's address in a capsule; a click copies "curl -s http://127.0.0.1:PORT/status"
// and shows "curl copied" for 1.5 s (timed on the controller's clock).
class PortChip : public QWidget
{
    Q_OBJECT
public:
    explicit PortChip(AppModel &model, QWidget *parent = nullptr);
    // The port shown: the listening port, else the configured one.
    quint16 shownPort() const;
    bool isCopied() const;
    QString labelText() const; // as shown
    // The click's action.
    void copy();
    // The focus outline: drawn for keyboard focus only.
    bool showsFocusRing() const { return m_focus.shows(*this); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override; // Space and Return copy, as on a button
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    AppModel &m_model;
    ServerDot *m_dot;
    QLabel *m_label;
    FlashFlag *m_copied;
    KeyboardFocus m_focus;
};

} // namespace tt
