#pragma once

#include "widgets/Theme.h"

#include <QWidget>

namespace tt {

// A wrapping text of at most `maxLines` lines (0: no limit). A text that needs more lines is cut
// (at the tail or in the middle) so that it fits, with "…" where it was cut. Paths wrap anywhere.
class LineLimitedLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    LineLimitedLabel(const QString &text, int maxLines, Qt::TextElideMode mode = Qt::ElideRight,
                     QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // The text as laid out at the current width (cut when it did not fit).
    QString shownText() const;
    // The text's colour role (setTextColor); unset, the inherited window text.
    void setColor(ColorRole role, qreal opacity = 1.0);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text that fits `width` in maxLines lines, and the height it takes.
    QString fitted(int width, int *height = nullptr) const;
    int lineCount(const QString &text, int width, int *height) const;

    QString m_text;
    int m_maxLines;
    Qt::TextElideMode m_mode;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
    mutable QString m_cachedText;
};

} // namespace tt
