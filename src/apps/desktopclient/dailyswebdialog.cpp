#include "dailyswebdialog.h"

DailysWebDialog::DailysWebDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DailysWebDialog"));
    setWindowTitle(QStringLiteral("Panorell Today"));
    setWindowModality(Qt::ApplicationModal);
    resize(800, 661);
}

DailysWebDialog::~DailysWebDialog() = default;
