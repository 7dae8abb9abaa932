#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tt::win {

// One group of a grouped form: an optional header, a rounded card of rows with dividers between
// them, and an optional footer.
class FormSection : public QWidget
{
    Q_OBJECT
public:
    // `header` and `footer` are shown as given (callers pass them localised); empty for none.
    explicit FormSection(const QString &header = {}, const QString &footer = {}, QWidget *parent = nullptr);
    // A row of its own (the widget spans the card's width).
    void addRow(QWidget *row);
    // A labelled row: the label on the left, `value` on the right. Returns the label.
    QLabel *addRow(const QString &label, QWidget *value);
    QString headerText() const;

private:
    void addDividerIfNeeded();
    QLabel *m_header = nullptr;
    QVBoxLayout *m_rows;
    int m_rowCount = 0;
};

} // namespace tt::win
