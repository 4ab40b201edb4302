#include "feedbackdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebView>

FeedbackDialog::FeedbackDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    setWindowTitle(QStringLiteral("Feedback"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    webView = new QWebView(this);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(label);
    layout->addWidget(webView, 1);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

FeedbackDialog::~FeedbackDialog() = default;

void FeedbackDialog::setTitle(QString title)
{
    label->setText(title);
}

void FeedbackDialog::setUrl(QString url)
{
    webView->load(QUrl(url, QUrl::TolerantMode));
}
