/*
 * Shows and hides one shared busy dialog with a running animation, and keeps CoreState informed of
 * it.
 */
#include "core/progressdialog.h"

#include "core/corestate.h"
#include "ui_progressdialog.h"

#include <QMovie>

ProgressDialog *ProgressDialog::getInstance()
{
    return Singleton<ProgressDialog>::instance();
}

ProgressDialog::ProgressDialog()
    : QDialog(CoreState::mainWindow)
    , ui(new Ui::ProgressDialog)
    , movie(new QMovie(QStringLiteral(":images/progress.gif"), QByteArray(), this))
{
    ui->setupUi(this);
    ui->progressLabel->setMovie(movie);
    movie->start();
}

ProgressDialog::~ProgressDialog()
{
    // The movie is a child of the dialog and goes with it; ui is no QObject and needs this delete.
    delete ui;
}

void ProgressDialog::present(bool visible)
{
    if (visible && !isVisible()) {
        // Announced before show() and withdrawn after hide(), so CoreState has been told of the
        // dialog for as long as it is visible.
        CoreState::presentDialog(this);
        show();
    } else if (!visible && isVisible()) {
        hide();
        CoreState::presentDialog(nullptr);
    }
}
