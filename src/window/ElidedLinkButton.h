#pragma once

#include <QPushButton>

namespace tt::win {

// A flat button in the link colour whose one-line text is cut in the middle to the width it
// gets, so a long path shows whole where the row has room and keeps both ends where it has not.
// The tooltip holds the whole text.
class ElidedLinkButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ElidedLinkButton(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_fullText;

    void elide();
};

} // namespace tt::win
