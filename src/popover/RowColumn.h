#pragma once

#include <QList>
#include <QWidget>

namespace tt {

// A vertical stack of rows placed by hand, as tall as its rows. A row that is shown, hidden or
// moved lays out this column alone: in a box layout every shown row activates the layouts of
// all its ancestors at once, which makes each model update lay out the whole popover twice.
class RowColumn : public QWidget
{
    Q_OBJECT
public:
    explicit RowColumn(int spacing, QWidget *parent = nullptr);

    // The rows, top to bottom; each becomes a child and is shown. Rows left out are not touched.
    void setRows(const QList<QWidget *> &rows);
    const QList<QWidget *> &rows() const { return m_rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int rowHeight(const QWidget *row, int width) const;
    void place();

    int m_spacing;
    QList<QWidget *> m_rows;
};

} // namespace tt
