#pragma once

#include <QWidget>

class QLabel;

namespace tt::win {

// The line above a table: title, count, and a note on the right.
class PaneHeader : public QWidget
{
    Q_OBJECT
public:
    // `title` and `note` are shown as given (callers pass them localised).
    PaneHeader(const QString &title, QWidget *parent = nullptr);
    void setCount(int count);
    void setNote(const QString &note);
    QString countText() const;
    QString noteText() const;

private:
    QLabel *m_count;
    QLabel *m_note;
};

} // namespace tt::win
