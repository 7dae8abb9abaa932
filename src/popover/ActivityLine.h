#pragma once

#include "core/ActivityEvent.h"

#include <QWidget>

class QLabel;

namespace tt {

// One line of the live feed: time, kind, who (or why, for a trip) and the file's name.
class ActivityLine : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityLine(const ActivityEvent &event, QWidget *parent = nullptr);
    void setEvent(const ActivityEvent &event);
    const ActivityEvent &event() const { return m_event; }

    QString timeText() const;
    QString kindText() const;
    QString mainText() const;
    QString fileText() const; // empty when no file name is shown

    // The main text of an event: the trip's detail (else its file), everyone else's agent.
    static QString mainTextOf(const ActivityEvent &event);

private:
    void build();

    ActivityEvent m_event;
};

} // namespace tt
