#pragma once

#include "core/SnapshotRecord.h"
#include "widgets/RoundedPanel.h"

class QLabel;

namespace tt {

class AgentBadge;
class AppModel;
class ElidedLabel;
class FlashFlag;
class PopoverButton;
class SymbolView;

// One snapshot of the Rewind tab: kind, file, agent and age, folder, and a one-click Rewind whose
// button shows the rewind's progress and then its outcome for 2 seconds.
class SnapshotRow : public RoundedPanel
{
    Q_OBJECT
public:
    enum class RewindState { idle, working, done, failed };

    SnapshotRow(AppModel &model, const SnapshotRecord &record, QWidget *parent = nullptr);
    void setRecord(const SnapshotRecord &record);
    const SnapshotRecord &record() const { return m_record; }

    RewindState state() const { return m_state; }
    PopoverButton *rewindButton() const { return m_button; }
    QString fileText() const;
    QString folderText() const;
    QString dateText() const;
    QString kindSymbol() const;
    // Restores the record (the button's click).
    void rewind();
    // Shows the age against the controller's clock again.
    void refreshDate();

private:
    void showRecord();
    void setState(RewindState state);

    AppModel &m_model;
    SnapshotRecord m_record;
    RewindState m_state = RewindState::idle;
    FlashFlag *m_outcome;
    SymbolView *m_kind;
    ElidedLabel *m_file;
    AgentBadge *m_agent;
    QLabel *m_date;
    ElidedLabel *m_folder;
    PopoverButton *m_button;
};

} // namespace tt
