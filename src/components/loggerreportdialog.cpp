#include "components/loggerreportdialog.h"

#include "core/user.h"
#include "io/networkmanager.h"
#include "ui_loggerreportdialog.h"

#include "buildconfig.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

LoggerReportDialog::LoggerReportDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_LoggerReportDialog)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &LoggerReportDialog::send);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LoggerReportDialog::~LoggerReportDialog()
{
    delete ui;
}

void LoggerReportDialog::setText(const QString &text)
{
    // QTextEdit's own test decides between plain and rich text.
    ui->builtInTextBrowser->setText(text);
}

void LoggerReportDialog::send()
{
    User *user = User::getDefault();
    const QString address = user->isGuest() ? QString::fromUtf8(BuildConfig::kGuestReportAddress) : user->getEmail();
    // toPlainText() leaves out any markup, so text that setText() took as rich is sent as its
    // visible words.
    LogOutput::getInstance()->sendReport(address, QStringLiteral("phonehome"), ui->userTextBrowser->toPlainText(),
        ui->builtInTextBrowser->toPlainText());
    accept();
}

namespace {

// Guards g_testReportUrl, and is held for both its reading and its writing.
QMutex g_reportUrlLock;
QUrl g_testReportUrl;

} // namespace

LogOutput *LogOutput::getInstance()
{
    return Singleton<LogOutput>::instance();
}

QUrl LogOutput::reportUrl()
{
    {
        QMutexLocker locker(&g_reportUrlLock);
        if (!g_testReportUrl.isEmpty())
            return g_testReportUrl;
    }
    return reportUrlFor(NetworkManager::kDefaultServiceUrl);
}

QUrl LogOutput::reportUrlFor(const QString &defaultServiceUrl)
{
    QUrl url(defaultServiceUrl);
    // "localhost" is a name and not an IP address, so isLoopback() misses it and it needs its own
    // test. For another host, http on port 8080 becomes https on the default port, while https on
    // port 8443 keeps its port. A loopback http default on port 5000 keeps both scheme and port.
    if (!QHostAddress(url.host()).isLoopback() && url.host() != QLatin1String("localhost")) {
        // The port of a plain http default would not speak TLS; the service's web host does on its own.
        if (url.scheme() != QLatin1String("https"))
            url.setPort(-1);
        url.setScheme(QStringLiteral("https"));
    }
    url.setPath(QStringLiteral("/api/v3/clogger"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void LogOutput::setReportUrlForTesting(const QUrl &url)
{
    QMutexLocker locker(&g_reportUrlLock);
    g_testReportUrl = url;
}

void LogOutput::sendReport(
    const QString &user, const QString &summary, const QString &userreport, const QString &stdreport)
{
    // The log is written never to hold a secret; the report still makes sure of it, whatever a line or
    // the user's own text holds.
    const QString token = User::getDefault()->getAuthenticationToken();
    const auto withoutSecrets = [&token](QString text) {
        if (!token.isEmpty())
            text.replace(token, QLatin1String("<token>"));
        return text.replace(QString::fromUtf8(BuildConfig::kGuestPassword), QLatin1String("<password>"));
    };
    QJsonObject report;
    report.insert(QStringLiteral("user"), user);
    report.insert(QStringLiteral("summary"), summary);
    report.insert(QStringLiteral("userreport"), withoutSecrets(userreport));
    report.insert(QStringLiteral("stdreport"), withoutSecrets(stdreport));
    const QByteArray body = QJsonDocument(report).toJson();

    // Each report has a manager of its own, kept for the life of the process.
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &LogOutput::replyFinished);
    QNetworkRequest request(reportUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    manager->post(request, body);
}

void LogOutput::replyFinished(QNetworkReply *reply)
{
    qDebug() << "replyFinished(), " << reply;
    // The reply is still in the middle of its finished signal here, so it is deleted later from
    // the event loop and not at once.
    reply->deleteLater();
}
