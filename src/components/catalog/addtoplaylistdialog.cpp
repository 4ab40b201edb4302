/*
 * Wraps a form with a combo box: addCategory() fills it, and getCategory() reads back the text it
 * shows when asked.
 */
#include "components/catalog/addtoplaylistdialog.h"
#include "ui_addtoplaylistdialog.h"

AddToPlaylistDialog::AddToPlaylistDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_AddToPlaylistDialog)
{
    ui->setupUi(this);
}

AddToPlaylistDialog::~AddToPlaylistDialog()
{
    delete ui;
}

void AddToPlaylistDialog::addCategory(QString name)
{
    ui->comboBox->addItem(name);
}

QString AddToPlaylistDialog::getCategory() const
{
    return ui->comboBox->currentText();
}
