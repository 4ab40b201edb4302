#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// The sign-in dialog. It only starts a credentials sign-in; the outcome reaches the application
// object, which writes a failure into the message line and closes the dialog on success. Every close
// emits loginClosed_Signal.
class ALogin : public QDialog
{
    Q_OBJECT
public:
    explicit ALogin(QWidget *parent);
    ~ALogin() override;

    void Initialize();
    void postMessage(QString message);

signals:
    void loginClosed_Signal();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void loginClicked();
    void cancelClicked();

private:
    QLineEdit *fUsername;
    QLineEdit *fPassword;
    QCheckBox *fLoginRememberMe;
    QLabel *messageLabel;
};
