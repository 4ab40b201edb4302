#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QWidget;

// The new-photos popup in its first form: two photo holders and the status line. The photo tiles of
// the full window take the place of the plain pictures shown here.
class PendingAssets : public QDialog
{
    Q_OBJECT
public:
    explicit PendingAssets(QWidget *parent);
    ~PendingAssets() override;

    // Puts the photo `path` into the second holder when `slot` is 2, into the first otherwise.
    void addPhoto(QString path, QString, int slot);
    // Sets the status line for `count` photos and shows the popup, not modal.
    void showAssets(int count);

private:
    QWidget *holder1Widget;
    QWidget *holder2Widget;
    QLabel *statusLabel;
};
