#pragma once

#include <QDialog>

namespace Ui {
class ALogin;
}

// The sign-in dialog. It only starts a credentials sign-in; the outcome reaches the application
// object, which writes a failure into the message line and closes the dialog on success. Every close
// emits loginClosed_Signal. The password lives in its field only: it is never logged or stored.
class ALogin : public QDialog
{
    Q_OBJECT
public:
    explicit ALogin(QWidget *parent);
    ~ALogin() override;

    void Initialize();
    void postMessage(QString message);
    // Puts a known address into the e-mail field, so a remembered account only types its password.
    void setEmail(const QString &email);
    // Empties the password field: a signed-out account leaves nothing behind for the next person.
    void clearPassword();

signals:
    void loginClosed_Signal();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the dialog as its close button does, so the guest comes back.
    void reject() override;

private slots:
    void loginClicked();
    void cancelClicked();
    void serverClicked();

private:
    Ui::ALogin *ui;
};
