#include "loggerreportdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

LoggerReportDialog::LoggerReportDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoggerReportDialog"));
    setWindowTitle(QStringLiteral("Support"));
    setModal(true);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *label = new QLabel(
        QStringLiteral("Sorry about this, please describe the problem without using any naughty words:"), this);
    label->setObjectName(QStringLiteral("label"));
    userTextBrowser = new QTextBrowser(this);
    userTextBrowser->setObjectName(QStringLiteral("userTextBrowser"));
    userTextBrowser->setReadOnly(false);
    userTextBrowser->setTabChangesFocus(true);
    builtInTextBrowser = new QTextBrowser(this);
    builtInTextBrowser->setObjectName(QStringLiteral("builtInTextBrowser"));
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(label);
    layout->addWidget(userTextBrowser);
    layout->addWidget(builtInTextBrowser);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &LoggerReportDialog::send);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LoggerReportDialog::~LoggerReportDialog() = default;

void LoggerReportDialog::setText(const QString &text)
{
    builtInTextBrowser->setText(text);
}

void LoggerReportDialog::send()
{
    accept();
}
