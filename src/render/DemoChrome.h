#pragma once

#include <QString>
#include <QWidget>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// A strip in the style of a desktop's top bar, its right end holding the application's status
// label (phase symbol and agent count), drawn above the popover in the demo pictures.
class MenuBarStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 26;

    explicit MenuBarStrip(AppModel &model, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
};

// The demo chrome: the menu-bar strip over a dark caption bar holding one sentence of the demo
// story, shown as given (never translated). 440 wide; the caption wraps and the bar grows.
class DemoChrome : public QWidget
{
    Q_OBJECT
public:
    static constexpr int chromeWidth = 440;

    DemoChrome(AppModel &model, const QString &caption, QWidget *parent = nullptr);
    const QString &caption() const { return m_caption; }

private:
    QString m_caption;
};

} // namespace tt::UIRender
