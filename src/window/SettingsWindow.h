#pragma once

#include <QWidget>

namespace tt {

class AppModel;

// The Settings form in a window of its own, 520 wide.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel &model, QWidget *parent = nullptr);
    ~SettingsWindow() override;
};

} // namespace tt
