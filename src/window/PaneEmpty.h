#pragma once

#include <QWidget>

class QAbstractItemView;
class QLabel;

namespace tt::win {

// The empty-state placeholder of the panes: a symbol over a centred, wrapping text, at least
// 90 px high.
class PaneEmpty : public QWidget
{
    Q_OBJECT
public:
    // `text` is shown as given (callers pass it localised).
    PaneEmpty(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    QString text() const;
    QString symbol() const { return m_symbol; }

    // A placeholder laid over a table's rows, centred, letting clicks through. Hidden at first.
    static PaneEmpty *overTable(QAbstractItemView *view, const QString &symbol, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_symbol;
    QLabel *m_text;
};

} // namespace tt::win
