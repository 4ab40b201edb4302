#pragma once

#include <QPointer>
#include <QDialog>
class QWidget;

// The main window, parent of every modal dialog, and the one application dialog presented at a time.
class CoreState
{
public:
    static void presentDialog(QDialog *dialog);

    static QWidget *mainWindow;
    // Guarded, so a dialog deleted while presented is never touched again.
    static QPointer<QDialog> currentDialog;
};
