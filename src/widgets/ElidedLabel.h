#pragma once

#include "widgets/Theme.h"

#include <QWidget>

namespace tt {

// A one-line label that cuts its text to the width it gets, at the head, the middle or the tail,
// with the full text as its tooltip when cut. Its minimum width is small, so layouts never clip it.
class ElidedLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QString shownText() const; // after eliding at the current width
    void setElideMode(Qt::TextElideMode mode);
    // The text's colour role (setTextColor); unset, the inherited window text.
    void setColor(ColorRole role, qreal opacity = 1.0);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    // The tooltip this label set itself; a tooltip set from outside is left alone.
    QString m_ownToolTip;

    void updateToolTip();
};

} // namespace tt
