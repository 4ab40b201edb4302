#include "progressdialog.h"

#include "corestate.h"
#include "ui_progressdialog.h"

#include <QMovie>
#include <QMutex>
#include <QMutexLocker>

ProgressDialog *ProgressDialog::instance = nullptr;

ProgressDialog *ProgressDialog::getInstance()
{
    static QMutex creation;
    if (!instance) {
        QMutexLocker locker(&creation);
        if (!instance)
            instance = new ProgressDialog(CoreState::mainWindow);
    }
    return instance;
}

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ProgressDialog)
    , movie(new QMovie(QStringLiteral(":images/progress.gif"), QByteArray(), this))
{
    ui->setupUi(this);
    ui->progressLabel->setMovie(movie);
    movie->start();
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

void ProgressDialog::present(bool visible)
{
    if (visible && !isVisible()) {
        CoreState::presentDialog(this);
        show();
    } else if (!visible && isVisible()) {
        hide();
        CoreState::presentDialog(nullptr);
    }
}
