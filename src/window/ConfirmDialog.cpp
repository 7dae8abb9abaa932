#include "window/ConfirmDialog.h"

#include "core/Localization.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace tt::win {

QMessageBox *openConfirmation(QWidget *parent, const QString &title, const QString &message,
                              const QString &destructiveText, std::function<void()> confirmed)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton *destructive = box->addButton(destructiveText, QMessageBox::DestructiveRole);
    destructive->setAutoDefault(false);
    destructive->setDefault(false);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(L("Cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> guarded(destructive);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [guarded, confirmed](QAbstractButton *clicked) {
        if (guarded && clicked == guarded.data() && confirmed)
            confirmed();
    });
    box->open();
    return box;
}

} // namespace tt::win
