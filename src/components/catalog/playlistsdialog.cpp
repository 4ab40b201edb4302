/*
 * Shows the playlist names as a table of check boxes and keeps a notice in step with ImageStore. A
 * change in the model signals playlistsChanged_Slot, which reads the store's counts afresh;
 * present() calls that slot itself, so the notice is right before the first click.
 */
#include "components/catalog/playlistsdialog.h"
#include "ui_playlistsdialog.h"

#include "components/catalog/imagestore.h"
#include "components/catalog/playlistsmodel.h"

PlaylistsDialog::PlaylistsDialog(QWidget *parent, QList<QString> names)
    : QDialog(parent)
    , ui(new Ui_PlaylistsDialog)
{
    ui->setupUi(this);
    model = new PlaylistsModel(this, names);
    ui->tableView->setModel(model);
    connect(model, &PlaylistsModel::playlistsChanged_Signal, this, &PlaylistsDialog::playlistsChanged_Slot);
}

PlaylistsDialog::~PlaylistsDialog()
{
    // The model is a child of the dialog and goes with it; the Ui object has no parent and must be
    // deleted here.
    delete ui;
}

void PlaylistsDialog::present()
{
    playlistsChanged_Slot();
    exec();
}

void PlaylistsDialog::playlistsChanged_Slot()
{
    const ImageStore *store = ImageStore::getInstance();
    if (store->activePlaylistsCount() < 1)
        ui->noticeLabel->setText(QStringLiteral("Please select at least one playlist."));
    else if (store->count() < 1)
        ui->noticeLabel->setText(QStringLiteral("Please select a playlist with photos in it."));
    else
        ui->noticeLabel->setText(QString());
}
