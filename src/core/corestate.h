#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QObject;
class QWidget;

// The main window, parent of every modal dialog, and the one application dialog presented at a time.
class CoreState
{
public:
    // A pop-up that the program opens by itself. It either runs its window modally and returns null
    // (its turn ends when it returns), or shows a window that deletes itself on close and returns it
    // (its turn ends when that window is gone).
    using Popup = std::function<QWidget *()>;

    static void presentDialog(QDialog *dialog);

    // The pop-ups nobody asked for at that moment (the welcome tour, the information page, the update
    // offer, notices) take turns instead of opening on top of each other or of a dialog the user is
    // busy with: `show` runs at once when nothing modal is on screen and no earlier pop-up is open,
    // otherwise after them, in the order asked. It never runs once `context` is gone.
    static void showInTurn(QObject *context, Popup show);

    static QWidget *mainWindow;
    // Guarded, so a dialog deleted while presented is never touched again.
    static QPointer<QDialog> currentDialog;
};
