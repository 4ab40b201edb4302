#include "core/corestate.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QTimer>
#include <QWidget>

QWidget *CoreState::mainWindow = nullptr;
QPointer<QDialog> CoreState::currentDialog;

namespace {

// How often a waiting pop-up looks again while a window of someone else's is modal.
constexpr int kModalPollMs = 250;

struct Turn
{
    QPointer<QObject> context;
    CoreState::Popup show;
};

QList<Turn> &waiting()
{
    static QList<Turn> turns;
    return turns;
}

bool g_running = false;
QPointer<QWidget> g_open;
bool g_pollArmed = false;

void takeTurn();

void takeTurnLater(int msec)
{
    QTimer::singleShot(msec, qApp, takeTurn);
}

void takeTurn()
{
    while (!waiting().isEmpty()) {
        if (g_running || (g_open && g_open->isVisible()))
            return; // the pop-up on screen hands the turn on when it ends
        if (QApplication::activeModalWidget()) {
            if (!g_pollArmed) {
                g_pollArmed = true;
                QTimer::singleShot(kModalPollMs, qApp, [] {
                    g_pollArmed = false;
                    takeTurn();
                });
            }
            return;
        }
        Turn turn = waiting().takeFirst();
        if (!turn.context)
            continue;
        g_running = true;
        QWidget *window = turn.show();
        g_running = false;
        if (window) {
            g_open = window;
            QObject::connect(window, &QObject::destroyed, qApp, [] { takeTurnLater(0); });
            return;
        }
        // The next one opens from the event loop, not from inside the stack that ran this one.
        if (!waiting().isEmpty())
            takeTurnLater(0);
        return;
    }
}

} // namespace

void CoreState::presentDialog(QDialog *dialog)
{
    // Hiding a dialog that runs its own modal loop ends that loop, so presenting a new dialog closes the
    // one presented before it.
    if (currentDialog)
        currentDialog->hide();
    currentDialog = dialog;
}

void CoreState::showInTurn(QObject *context, Popup show)
{
    waiting().append({context, std::move(show)});
    takeTurn();
}
