#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace tt::win {

// A window-modal confirmation opened without a nested event loop: Cancel is the default and the
// Escape button, the destructive button never the default. `confirmed` runs only when the
// destructive button was pressed. The box deletes itself when closed.
QMessageBox *openConfirmation(QWidget *parent, const QString &title, const QString &message,
                              const QString &destructiveText, std::function<void()> confirmed);

} // namespace tt::win
