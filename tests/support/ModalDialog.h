#pragma once

// Dialogs a click opens and runs modally (exec): the test acts in them as
// the operator does, from a timer while the dialog's own loop runs.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

// Runs `open`; when a dialog of type D becomes the modal window, runs `act`
// on it (which must close it). Returns whether such a dialog opened.
template <class D> bool onModalDialog(const std::function<void()> &open, const std::function<void(D *)> &act)
{
    bool seen = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer.stop();
            seen = true;
            act(dialog);
        }
    });
    timer.start();
    open();
    return seen;
}

// The pages a print preview shows.
inline int previewPages(QPrintPreviewDialog *dialog)
{
    auto *widget = dialog->findChild<QPrintPreviewWidget *>();
    return widget ? widget->pageCount() : -1;
}

// The preview's print button: it opens the print dialog.
inline void pressPrint(QPrintPreviewDialog *dialog)
{
    for (QToolBar *bar : dialog->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (action->text() == QStringLiteral("Print") || action->text() == QStringLiteral("打印")) {
                action->trigger();
                return;
            }
    ADD_FAILURE() << "the preview has no print button";
    dialog->reject();
}

// One of a dialog's buttons (Ok, Cancel...), pressed.
inline void pressButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>())
        if (QPushButton *button = box->button(which)) {
            button->click();
            return;
        }
    ADD_FAILURE() << "the dialog has no such button";
    dialog->reject();
}

// The print dialog on a machine without printers: its file box filled in,
// then its Print button.
inline void printToFile(QPrintDialog *dialog, const QString &path)
{
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!file || !file->isVisible()) {
        ADD_FAILURE() << "the print dialog offers no file to print to";
        dialog->reject();
        return;
    }
    file->setText(path);
    pressButton(dialog, QDialogButtonBox::Ok);
}

} // namespace testsupport
