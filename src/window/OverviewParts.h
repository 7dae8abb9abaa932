#pragma once

#include "agents/AgentProcess.h"
#include "core/ActivityEvent.h"
#include "widgets/RoundedPanel.h"
#include "widgets/Theme.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tt {
class AppModel;
}

namespace tt::win {

// The overview's hero: the phase in colour, what it means, and Reset while tripped.
class StatusHero : public RoundedPanel
{
    Q_OBJECT
public:
    explicit StatusHero(AppModel &model, QWidget *parent = nullptr);
    void refresh();
    QString titleText() const;
    QString subtitleText() const;
    bool showsReset() const;
    QPushButton *resetButton() const { return m_reset; }
    // The sentence under the title for the model's current phase.
    static QString subtitle(const AppModel &model);

private:
    AppModel &m_model;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_reset;
};

// A clickable number tile.
class MetricTile : public RoundedPanel
{
    Q_OBJECT
public:
    MetricTile(const QString &label, const QString &symbol, ColorRole tint, QWidget *parent = nullptr);
    void setValue(int value);
    QString valueText() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_value;
};

// A box title with a link on the right ("Show All", "Manage").
class PaneLabel : public QWidget
{
    Q_OBJECT
public:
    PaneLabel(const QString &title, const QString &action, std::function<void()> perform, QWidget *parent = nullptr);
};

// A titled box: a pane label over a card holding `content`'s lines.
class OverviewBox : public QWidget
{
    Q_OBJECT
public:
    OverviewBox(PaneLabel *label, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_content; }
    // Deletes every line of the content.
    void clear();

private:
    QVBoxLayout *m_content;
};

// One running agent: logo, name, folder · branch, and its state.
class AgentLine : public QWidget
{
    Q_OBJECT
public:
    explicit AgentLine(const AgentProcess &agent, QWidget *parent = nullptr);
    // The folder's last component and the branch, those that exist, joined by " · ".
    static QString detailText(const AgentProcess &agent);
};

// One activity event: time, kind label, and its detail cut in the middle.
class OverviewActivityLine : public QWidget
{
    Q_OBJECT
public:
    explicit OverviewActivityLine(const ActivityEvent &event, QWidget *parent = nullptr);
    static QString detailText(const ActivityEvent &event);
};

} // namespace tt::win
