/*
 * Collects an address and a password, puts the address and the remember choice on the default
 * user, and hands the credentials to the protocol manager without waiting for an answer. One
 * instance serves repeated sign-ins, so Initialize runs before each showing, while text in the
 * fields stays until setEmail, clearPassword or the user changes it. Cancel and Escape both go
 * through close(), so they end in closeEvent.
 */
#include "apps/desktopclient/alogin.h"
#include "ui_alogin.h"

#include "apps/desktopclient/serverdialog.h"
#include "buildconfig.h"
#include "core/user.h"
#include "io/protocolmanager.h"

#include <QCloseEvent>

ALogin::ALogin(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ALogin)
{
    ui->setupUi(this);
    ui->logoLabel->setStyleSheet(QStringLiteral("background-image: url(:/images/login_logo.png);"));
    // The site is a value of the build, which a form cannot carry.
    const QString reset = QString::fromUtf8(BuildConfig::kSiteUrl) + QStringLiteral("/users/password/new");
    ui->forgotLabel->setText(QStringLiteral("Forgot my <a href=\"%1\"><span style=\"text-decoration: underline; "
                                            "color:#0000ff;\">password</span></a>")
                                 .arg(reset.toHtmlEscaped()));

    connect(ui->fLoginButton, &QPushButton::clicked, this, &ALogin::loginClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ALogin::cancelClicked);
    connect(ui->serverButton, &QToolButton::clicked, this, &ALogin::serverClicked);
    setFixedSize(474, 392);
}

ALogin::~ALogin()
{
    delete ui;
}

void ALogin::Initialize()
{
    ui->messageLabel->clear();
    ui->messageLabel->hide();
    ui->fLoginRememberMe->setChecked(true);
}

void ALogin::postMessage(QString message)
{
    ui->messageLabel->show();
    ui->messageLabel->setText(message);
}

void ALogin::setEmail(const QString &email)
{
    ui->fUsername->setText(email);
}

void ALogin::clearPassword()
{
    ui->fPassword->clear();
}

// The base handler is not called: it would call reject(), which here calls close() again. After a
// successful sign-in the application marks the user logged in before closing, which is how its
// slot tells that close from a cancel.
void ALogin::closeEvent(QCloseEvent *event)
{
    emit loginClosed_Signal();
    event->accept();
}

void ALogin::reject()
{
    close();
}

void ALogin::loginClicked()
{
    ui->messageLabel->show();
    ui->messageLabel->clear();
    // Taken as typed: the service, not the dialog, judges an address.
    const QString email = ui->fUsername->text();
    const QString password = ui->fPassword->text();
    if (email.isEmpty() || password.isEmpty()) {
        ui->messageLabel->setText(QStringLiteral("Please enter your email/password."));
        return;
    }
    // Set before the outcome is known, so a refused sign-in still leaves this address and choice
    // on the user.
    User *user = User::getDefault();
    user->setRemember(ui->fLoginRememberMe->isChecked());
    user->setEmail(email);
    user->write();
    // False marks the second argument as a typed password; the application passes true with a
    // stored token.
    ProtocolManager::getInstance()->login(email, password, false);
}

void ALogin::cancelClicked()
{
    close();
}

void ALogin::serverClicked()
{
    // A top-level window of its own; the sign-in dialog stays open beneath it.
    ServerDialog dialog(nullptr);
    dialog.present();
}
