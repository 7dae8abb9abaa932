#pragma once

#include <QWidget>

namespace tt {
class AppModel;
}

namespace tt::win {

// The toolbar's protection phase: shield symbol and phase title on a capsule in the phase colour.
class StatusCapsule : public QWidget
{
    Q_OBJECT
public:
    explicit StatusCapsule(AppModel &model, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tooltip: the verdict's message, else the trip reason, else the phase title.
    static QString toolTipText(const AppModel &model);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    AppModel &m_model;
    QString m_text;
};

} // namespace tt::win
