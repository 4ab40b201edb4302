#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class PlaylistsModel;
class Ui_PlaylistsDialog;

// Lets the user check the playlists the wallpaper and the screensaver draw from. Every check goes to
// the playlist store at once; the notice only says when the choice leaves nothing to show.
class PlaylistsDialog : public QDialog
{
    Q_OBJECT
public:
    PlaylistsDialog(QWidget *parent, QList<QString> names);
    ~PlaylistsDialog() override;

    // Runs the dialog modally and returns when it closes.
    void present();

public slots:
    void playlistsChanged_Slot();

private:
    Ui_PlaylistsDialog *ui;
    PlaylistsModel *model;
};
