#include "alogin.h"

#include "protocolmanager.h"
#include "user.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ALogin::ALogin(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ALogin"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    fUsername = new QLineEdit(this);
    fUsername->setObjectName(QStringLiteral("fUsername"));
    fUsername->setMaxLength(175);
    fPassword = new QLineEdit(this);
    fPassword->setObjectName(QStringLiteral("fPassword"));
    fPassword->setMaxLength(175);
    fPassword->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Email:"), fUsername);
    fields->addRow(QStringLiteral("Password:"), fPassword);
    layout->addLayout(fields);

    fLoginRememberMe = new QCheckBox(QStringLiteral("Remember me"), this);
    fLoginRememberMe->setObjectName(QStringLiteral("fLoginRememberMe"));
    fLoginRememberMe->setChecked(true);
    layout->addWidget(fLoginRememberMe);

    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *loginButton = new QPushButton(this);
    loginButton->setObjectName(QStringLiteral("fLoginButton"));
    loginButton->setIcon(QIcon(QStringLiteral(":/images/btn_login_dialog.png")));
    loginButton->setIconSize(QSize(85, 32));
    loginButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(loginButton);
    layout->addLayout(buttons);

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(messageLabel);

    connect(loginButton, &QPushButton::clicked, this, &ALogin::loginClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ALogin::cancelClicked);
    setFixedSize(474, 392);
}

ALogin::~ALogin() = default;

void ALogin::Initialize()
{
    messageLabel->clear();
    messageLabel->hide();
    fLoginRememberMe->setChecked(true);
}

void ALogin::postMessage(QString message)
{
    messageLabel->show();
    messageLabel->setText(message);
}

void ALogin::closeEvent(QCloseEvent *event)
{
    emit loginClosed_Signal();
    event->accept();
}

void ALogin::loginClicked()
{
    messageLabel->show();
    messageLabel->clear();
    const QString email = fUsername->text();
    const QString password = fPassword->text();
    if (email.isEmpty() || password.isEmpty()) {
        messageLabel->setText(QStringLiteral("Please enter your email/password."));
        return;
    }
    User *user = User::getDefault();
    user->setRemember(fLoginRememberMe->isChecked());
    user->setEmail(email);
    user->write();
    ProtocolManager::getInstance()->login(email, password, false);
}

void ALogin::cancelClicked()
{
    close();
}
