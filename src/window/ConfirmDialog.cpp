#include "window/ConfirmDialog.h"

#include "core/Localization.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace tt::win {

namespace {
constexpr int kMinimumWidth = 440;
constexpr int kTitleBarExtras = 160;
} // namespace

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
    // QMessageBox sizes itself to its texts' first guess (about 250 px): the title was cut in the
    // title bar and the message broke into five lines. The frame's font is the desktop's: the
    // dialog's bold one, with room for the frame's buttons, stands in for it.
    QFont bold = box->font();
    bold.setBold(true);
    const int width = std::max(kMinimumWidth, QFontMetrics(bold).horizontalAdvance(title) + kTitleBarExtras);
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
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
