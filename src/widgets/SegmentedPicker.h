#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace tt {

// A segmented control: one checkable segment per title, exactly one checked.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);
    int currentIndex() const;
    void setCurrentIndex(int index);
    QStringList titles() const { return m_titles; }

signals:
    void currentIndexChanged(int index);

private:
    QStringList m_titles;
    QButtonGroup *m_group;
};

} // namespace tt
