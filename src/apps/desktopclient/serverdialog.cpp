/*
 * Edits the stored service address: present() loads it into the field, each edit enables or
 * disables OK through isAcceptableServiceUrl(), and the same test decides again before the text is
 * stored.
 */
#include "apps/desktopclient/serverdialog.h"
#include "ui_serverdialog.h"

#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/webaddress.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QPushButton>
#include <QUrl>

ServerDialog::ServerDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ServerDialog)
{
    ui->setupUi(this);
    connect(ui->serverLineEdit, &QLineEdit::textChanged, this, &ServerDialog::textChanged);
}

ServerDialog::~ServerDialog()
{
    delete ui;
}

bool ServerDialog::isAcceptableServiceUrl(const QString &text)
{
    // Strict parsing makes malformed text an invalid URL instead of having it repaired.
    const QUrl url(text, QUrl::StrictMode);
    return WebAddress::isWeb(url) && url.userInfo().isEmpty();
}

void ServerDialog::textChanged(const QString &text)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(isAcceptableServiceUrl(text));
}

void ServerDialog::present()
{
    ui->serverLineEdit->setText(Settings::get(Keys::kServiceUrlX));
    // setText() emits nothing when the field already holds the same text, so OK's state is set
    // here by hand.
    textChanged(ui->serverLineEdit->text());
    if (exec() != QDialog::Accepted)
        return;
    const QString text = ui->serverLineEdit->text();
    if (!isAcceptableServiceUrl(text)) {
        // The text may hold a password; it stays out of the log.
        qDebug() << "ServerDialog: not an http(s) service address; kServiceUrlX left as it was";
        return;
    }
    // Logged only past the check, so the text holds no user information.
    qDebug() << "ServerDialog: kServiceUrlX set to" << text;
    Settings::set(Keys::kServiceUrlX, text);
}
