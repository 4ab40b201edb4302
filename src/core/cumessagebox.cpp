/*
 * A window-modal dialog laid out by its generated Ui class; text and check state live in the
 * widgets.
 */
#include "core/cumessagebox.h"

#include "ui_cumessagebox.h"

CUMessageBox::CUMessageBox(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CUMessageBox)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
}

CUMessageBox::~CUMessageBox()
{
    delete ui;
}

void CUMessageBox::setInformativeText(const QString &text)
{
    ui->headerLabel->setText(text);
}

void CUMessageBox::setText(const QString &text)
{
    ui->contentLabel->setText(text);
}

void CUMessageBox::setDontShowAgain(bool show)
{
    // Only shows or hides the check box; its tick stays as it was.
    ui->showAgainCheckBox->setVisible(show);
}

bool CUMessageBox::isChecked() const
{
    return ui->showAgainCheckBox->isChecked();
}
