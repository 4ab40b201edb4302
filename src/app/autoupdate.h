#pragma once

#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QNetworkReply;

// Asks the service for the current client version, downloads the update package into the temporary
// folder and hands it to the bundle's update script, which checks the package's signature before it
// installs anything. The check runs on Qt's global thread pool; everything else on the GUI thread.
class AutoUpdate : public QObject
{
    Q_OBJECT
public:
    // A body this small is an error page, not a package.
    static constexpr int kMinimumPackageBytes = 8193;

    explicit AutoUpdate(QObject *parent);
    ~AutoUpdate() override;

    void checkAutoUpdate(bool ignoreSensitivity, bool showUpToDate);
    void checkAutoUpdateImpl(bool ignoreSensitivity, bool showUpToDate);
    QVariantMap parseReply(QByteArray body);
    bool updateIsNewer();
    QString LastErrorString() const;
    void SignalNewVersionAvailable();

signals:
    void NewVersionAvailable(bool updateAvailable, QString availableVersion);
    void noUpdateAvailable_Signal();
    void UpdateDownloaded(bool success);
    void ProgressMinimum(int minimum);
    void ProgressMaximum(int maximum);
    void Progress(int value);

public slots:
    void startDownload();
    void stopDownload(int result);
    void LaunchUpdate();

private slots:
    void DownloadProgress(qlonglong received, qlonglong total);
    void SaveUpdaterToTempFile(QNetworkReply *reply);

private:
    QNetworkAccessManager downloadManager;
    QNetworkReply *downloadReply = nullptr;
    QString lastError;
    bool downloadActive = false;
    int knownTotal = 0;

    mutable QMutex lock;
    QString versionText;
    QString downloadLink;
    QString localFile;
};
