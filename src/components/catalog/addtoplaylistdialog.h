#pragma once

#include <QDialog>
#include <QString>

class Ui_AddToPlaylistDialog;

// Asks which playlist a photo goes into. The caller adds the playlist names, runs it and, when it is
// accepted, adds the photo to getCategory().
class AddToPlaylistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddToPlaylistDialog(QWidget *parent = nullptr);
    ~AddToPlaylistDialog() override;

    void addCategory(QString name);
    // The chosen playlist; empty when there was none to choose.
    QString getCategory() const;

private:
    Ui_AddToPlaylistDialog *ui;
};
