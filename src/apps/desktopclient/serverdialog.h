#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class ServerDialog;
}

// Developer Options: shows and edits the service base URL ("kServiceUrlX"). Only an http or https
// URL with a host and without user information can be stored: every request and the API token go
// to this address, and a password written into it would sit in the settings in the clear.
class ServerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerDialog(QWidget *parent);
    ~ServerDialog() override;

    // Runs the dialog modally; OK stores the field's text as typed.
    void present();

    static bool isAcceptableServiceUrl(const QString &text);

private:
    void textChanged(const QString &text);

    Ui::ServerDialog *ui;
};
