/*
 * Wraps the two line edits of a login form for the window that embeds it: setMode() switches
 * between login and e-mail entry, the getters read the fields as they are, and fields() lets
 * connectSignals() pass on edits from both.
 */
#include "apps/desktopclient/loginform.h"
#include "ui_loginform.h"

#include "buildconfig.h"

LoginForm::LoginForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LoginForm)
{
    ui->setupUi(this);
    // The site is a value of the build, which a form cannot carry.
    const QString site = QString::fromUtf8(BuildConfig::kBrandSiteUrl) + QStringLiteral("/");
    // Escaped because the address stands inside a quoted HTML attribute.
    ui->label->setText(QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color:#0000ff;\">"
                                      "forgot name/password</span></a>")
                           .arg(site.toHtmlEscaped()));
}

LoginForm::~LoginForm()
{
    delete ui;
}

void LoginForm::setMode(int mode)
{
    if (mode == 1) {
        ui->usernameLabel->setText(QStringLiteral("email:"));
        ui->passwordLabel->hide();
        // Hidden, not cleared: text typed in mode 0 stays, and getPassword() still returns it.
        ui->passwordLineEdit->hide();
    } else if (mode == 0) {
        ui->usernameLabel->setText(QStringLiteral("Member name:"));
        ui->passwordLabel->show();
        ui->passwordLineEdit->show();
        ui->userNameLineEdit->setFocus();
    }
}

QList<QLineEdit *> LoginForm::fields() const
{
    return {ui->userNameLineEdit, ui->passwordLineEdit};
}

QString LoginForm::getUsername() const
{
    return ui->userNameLineEdit->text();
}

QString LoginForm::getPassword() const
{
    return ui->passwordLineEdit->text();
}

void LoginForm::setUserName(QString name)
{
    // Setting the text in code also emits textChanged when it differs, so a connected receiver
    // hears of it.
    ui->userNameLineEdit->setText(name);
}

void LoginForm::clear()
{
    ui->userNameLineEdit->clear();
    ui->passwordLineEdit->clear();
    ui->userNameLineEdit->setFocus();
}
