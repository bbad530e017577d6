/*
 * Handles a dialog's key press without ever calling QDialog's own handler.
 */
#include "dialogs/DialogKeys.h"

#include <QDialog>
#include <QKeyEvent>

void DialogKeys::keyPress(QDialog *dialog, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dialog->close();
        return;
    }
    event->accept();
}
