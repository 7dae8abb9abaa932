#pragma once

#include "popover/KeyedRows.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tt {

class AppModel;
class EmptyRow;
class PopoverButton;
class SectionHeader;
class SnapshotRow;

// The popover's second tab: the ten newest snapshots, each with a one-click Rewind, the store's
// last capture error and a button that opens the snapshot folder. Rows are kept by record id.
class RewindTab : public QWidget
{
    Q_OBJECT
public:
    explicit RewindTab(AppModel &model, QWidget *parent = nullptr);

    QList<SnapshotRow *> rows() const { return m_rows.rows(); }
    EmptyRow *emptyRow() const { return m_empty; }
    QLabel *errorLabel() const { return m_error; }
    SectionHeader *header() const { return m_header; }
    PopoverButton *openFolderButton() const { return m_openFolder; }

signals:
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshError();

    AppModel &m_model;
    SectionHeader *m_header;
    QLabel *m_error;
    EmptyRow *m_empty;
    RowColumn *m_box;
    PopoverButton *m_openFolder;
    KeyedRows<QUuid, SnapshotRow> m_rows;
};

} // namespace tt
