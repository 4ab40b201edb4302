#include "autoupdate.h"

#include "commandrunner.h"
#include "networkmanager.h"
#include "settings.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <QtConcurrent>

AutoUpdate::AutoUpdate(QObject *parent)
    : QObject(parent)
{
    connect(&downloadManager, &QNetworkAccessManager::finished, this, &AutoUpdate::SaveUpdaterToTempFile);
}

AutoUpdate::~AutoUpdate() = default;

void AutoUpdate::checkAutoUpdate(bool ignoreSensitivity, bool showUpToDate)
{
    QtConcurrent::run(
        [this, ignoreSensitivity, showUpToDate] { checkAutoUpdateImpl(ignoreSensitivity, showUpToDate); });
}

void AutoUpdate::checkAutoUpdateImpl(bool ignoreSensitivity, bool showUpToDate)
{
    if (Settings::getInt("kAutoUpdate", 1) == 0 && !ignoreSensitivity) {
        emit NewVersionAvailable(false, QStringLiteral("none"));
        return;
    }
    bool ok = false;
    QByteArray body;
    {
        NetworkManager network;
        body = network.synchronousGet(
            network.getServiceUrl(), QStringLiteral("/api/v3/desktop_versions") + QStringLiteral("/current"), &ok);
    }
    if (!ok) {
        qDebug() << "unable to get update information";
        emit NewVersionAvailable(false, QStringLiteral("none"));
        return;
    }
    const QVariantMap reply = parseReply(body);
    const QVariant version = reply.value("osx_version");
    const QVariant link = reply.value("osx_download_link");
    if (!version.isNull() && !link.isNull()) {
        QMutexLocker locker(&lock);
        versionText = version.toString() + QStringLiteral(" ") + reply.value("osx_features").toString();
        downloadLink = link.toString();
        localFile = QDir::tempPath() + QDir::separator() + downloadLink.mid(downloadLink.lastIndexOf('/') + 1);
    }
    if (updateIsNewer()) {
        QString text;
        {
            QMutexLocker locker(&lock);
            text = versionText;
        }
        emit NewVersionAvailable(true, text);
    } else if (showUpToDate) {
        emit noUpdateAvailable_Signal();
    }
}

QVariantMap AutoUpdate::parseReply(QByteArray body)
{
    return QJsonDocument::fromJson(body).object().toVariantMap();
}

bool AutoUpdate::updateIsNewer()
{
    const int mode = Settings::getInt("kAutoUpdate", 1);
    if (mode != 1 && mode != 2)
        return false;
    QString offered;
    {
        QMutexLocker locker(&lock);
        offered = versionText.section(QLatin1Char(' '), 0, 0);
    }
    const QStringList parts = offered.split(QLatin1Char('.'));
    const QStringList running = QString::fromLatin1(BuildConfig::kVersion).split(QLatin1Char('.'));
    if (parts.size() != 4 || running.size() != 4)
        return false;
    QVector<int> a, b;
    for (int i = 0; i < 4; ++i) {
        a << parts.at(i).toInt();
        b << running.at(i).toInt();
    }
    const bool newer = a[0] > b[0] || (a[0] == b[0] && a[1] > b[1]) || (a[0] == b[0] && a[1] == b[1] && a[2] > b[2]);
    return newer || (mode == 2 && a[3] != b[3]);
}

QString AutoUpdate::LastErrorString() const
{
    return lastError;
}

void AutoUpdate::SignalNewVersionAvailable()
{
    QMutexLocker locker(&lock);
    const bool available = !downloadLink.isNull();
    const QString text = versionText;
    locker.unlock();
    emit NewVersionAvailable(available, text);
}

void AutoUpdate::startDownload()
{
    QString link;
    {
        QMutexLocker locker(&lock);
        link = downloadLink;
    }
    if (link.isNull())
        return;
    downloadActive = true;
    knownTotal = 0;
    downloadReply = downloadManager.get(QNetworkRequest(QUrl(link)));
    connect(downloadReply, &QNetworkReply::downloadProgress, this, &AutoUpdate::DownloadProgress);
}

void AutoUpdate::stopDownload(int)
{
    if (!downloadReply)
        return;
    downloadActive = false;
    disconnect(downloadReply, &QNetworkReply::downloadProgress, this, &AutoUpdate::DownloadProgress);
    downloadReply->abort();
    downloadReply->deleteLater();
    downloadReply = nullptr;
}

void AutoUpdate::DownloadProgress(qlonglong received, qlonglong total)
{
    if (total != knownTotal) {
        knownTotal = int(total);
        emit ProgressMinimum(0);
        emit ProgressMaximum(int(total));
    }
    emit Progress(int(received));
}

void AutoUpdate::SaveUpdaterToTempFile(QNetworkReply *reply)
{
    if (!downloadActive || reply != downloadReply)
        return;
    QString path;
    {
        QMutexLocker locker(&lock);
        path = localFile;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit UpdateDownloaded(false);
        return;
    }
    const QByteArray body = reply->readAll();
    bool success = true;
    if (body.size() < kMinimumPackageBytes) {
        lastError = QStringLiteral("File not found!");
        qDebug() << "ERROR from temp file download: " << body;
        success = false;
    }
    file.write(body);
    file.close();
    emit UpdateDownloaded(success);
}

void AutoUpdate::LaunchUpdate()
{
    QString package;
    {
        QMutexLocker locker(&lock);
        package = localFile;
    }
    const QString program = QStringLiteral("/bin/bash");
    const QStringList arguments {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/mac_auto_update.sh"), package};
    qDebug() << "Running" << program << arguments;
    CommandRunner::startDetached(program, arguments);
    QCoreApplication::quit();
}
