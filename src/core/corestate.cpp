#include "corestate.h"

#include <QDialog>

QWidget *CoreState::mainWindow = nullptr;
QPointer<QDialog> CoreState::currentDialog;

void CoreState::presentDialog(QDialog *dialog)
{
    // Hiding a dialog that runs its own modal loop ends that loop, so presenting a new dialog closes the
    // one presented before it.
    if (currentDialog)
        currentDialog->hide();
    currentDialog = dialog;
}
