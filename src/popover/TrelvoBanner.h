#pragma once

#include "core/FileLock.h"
#include "core/LoopDetector.h"
#include "core/QueuedRequest.h"
#include "server/TrelvoPhase.h"
#include "widgets/RoundedPanel.h"

#include <QHash>
#include <QList>

#include <optional>

class QLabel;

namespace tt {

class AppModel;
class TrelvoActions;
class PopoverButton;
class SymbolView;

// The sentence under the phase title: what protection is doing, who waits for whom, or why the
// trelvo tripped.
QString bannerSubtitle(TrelvoPhase phase, const QList<QueuedRequest> &queue, const QHash<QString, FileLock> &locks,
                       const std::optional<LoopDetector::Verdict> &verdict, const std::optional<QString> &reason);

// The Monitor tab's first block: phase shield, title and subtitle on a tinted panel, and the
// Reset Trelvo button exactly while the trelvo is deployed. The button is the shared Reset
// action's, so it is enabled exactly when every other Reset control is.
class TrelvoBanner : public RoundedPanel
{
    Q_OBJECT
public:
    TrelvoBanner(AppModel &model, TrelvoActions &actions, QWidget *parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    QString symbolName() const;
    ColorRole tint() const { return m_tint; }
    PopoverButton *resetButton() const { return m_reset; }
    // Reads the phase, the queue and the trip fields again.
    void refresh();

private:
    void followResetAction();

    AppModel &m_model;
    TrelvoActions &m_actions;
    ColorRole m_tint = ColorRole::green;
    SymbolView *m_shield;
    QLabel *m_title;
    QLabel *m_subtitle;
    PopoverButton *m_reset;
};

} // namespace tt
