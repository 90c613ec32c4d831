/*
 * A timer keeps firing inside a message box's own event loop, so every 5 ms the active box is
 * recorded and answered with OK.
 */
#include "ModalCatcher.h"

#include <QApplication>
#include <QMessageBox>

ModalCatcher::ModalCatcher()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::closeModal);
    m_timer.start();
}

void ModalCatcher::closeModal()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    m_shown.append({box->text(), box->windowTitle(), static_cast<int>(box->icon())});
    box->done(QMessageBox::Ok);
}
