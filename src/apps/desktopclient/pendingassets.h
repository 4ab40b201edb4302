#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class PendingAssets;
}

// The new-photos popup: the tiles of the two newest photos and a status line.
class PendingAssets : public QDialog
{
    Q_OBJECT
public:
    explicit PendingAssets(QWidget *parent);
    ~PendingAssets() override;

    // Puts the tile of the photo `path` into the second holder when `slot` is 2, into the first
    // otherwise, in place of the tile shown there before.
    void addPhoto(QString path, QString, int slot);
    // Sets the status line for `count` photos and brings the popup up, not modal.
    void showAssets(int count);

private:
    Ui::PendingAssets *ui;
};
