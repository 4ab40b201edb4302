#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class QFile;
class QNetworkReply;
class QTemporaryDir;

// Asks the service for the current client version, downloads the update package and hands it to the
// update script. The check runs on Qt's global thread pool; everything else on the GUI thread.
//
// The package is downloaded only from an http(s) link, into a folder made fresh for it under the
// user's cache folder that only this user can enter, and the file is created there new (never through
// a link, never into a file someone else made). It is checked and installed from that private copy,
// and the folder is removed on every path that does not end in the installation.
//
// No package is installed unchecked: after the package has arrived its detached Ed25519 signature (the
// version reply's "signature_link", 64 raw bytes) is fetched and checked against the build's update key
// (BuildConfig::kUpdatePublicKey), and only a package that passes counts as downloaded. LaunchUpdate
// checks the file on disk once more right before it hands it over. A build without an update key can
// check nothing, so it refuses every package: the user is told in the download dialog and installs the
// new version by hand.
//
// Before it quits, Apply has the update script check the package without installing it (it holds the
// program, its own version is the one offered and newer than this one, the installed folder can be
// written), so a package the script would refuse never leaves the user without a program. Should the
// installation still fail, the script leaves a note and starts this program again, which tells the user.
class AutoUpdate : public QObject
{
    Q_OBJECT
public:
    // A body this small is an error page, not a package.
    static constexpr int kMinimumPackageBytes = 8193;

    explicit AutoUpdate(QObject *parent);
    // A check that has not started yet never does; one under way is waited for.
    ~AutoUpdate() override;

    void checkAutoUpdate(bool ignoreSensitivity, bool showUpToDate);
    void checkAutoUpdateImpl(bool ignoreSensitivity, bool showUpToDate);
    QVariantMap parseReply(QByteArray body);
    bool updateIsNewer();
    QString LastErrorString() const;
    void SignalNewVersionAvailable();
    // The version the last check offered, without its features text; empty when it offered none.
    QString offeredVersion() const;
    // Checks the downloaded package once more, as Apply is about to install it. False, with
    // LastErrorString() saying why and the package removed, when it no longer passes.
    bool confirmPackage();
    // Where the package of the running download lies; empty when there is none.
    QString packagePath() const;

    // Whether `signature` is a valid Ed25519 signature of `data` by the key in `publicKeyPem`. Anything
    // else (an empty or unreadable key, a key of another kind, a signature of the wrong size) is false.
    static bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKeyPem);
    // The key packages are checked against: the build's, unless a test has put another in its place.
    static QByteArray updatePublicKey();
    // Test-only: replaces the build's update key for this process; a null array restores it.
    static void setUpdatePublicKeyForTesting(const QByteArray &publicKeyPem);
    // The script that installs a package: the bundle's on macOS, the one installed beside the program
    // elsewhere.
    static QString updateScriptPath();
    // Test-only: runs another update script in this process; an empty path restores the installed one.
    static void setUpdateScriptForTesting(const QString &path);
    // Where the update script leaves its note when it could not install a package.
    static QString installNotePath();
    // The note of an installation that failed, removed as it is read, so it is told once; empty when
    // there is none.
    static QString takeInstallNote();

signals:
    void NewVersionAvailable(bool updateAvailable, QString availableVersion);
    void noUpdateAvailable_Signal();
    // A check the user asked for that got no answer: why, in a sentence.
    void checkFailed_Signal(QString reason);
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
    void fetchSignature();
    void checkSignature(QNetworkReply *reply);
    // Why `signature` does not vouch for the file at `path`; empty when it does.
    static QString signatureProblem(const QString &path, const QByteArray &signature);
    void forget(QNetworkReply *&reply);
    // Makes the private folder and the new, empty package file in it.
    bool preparePackage(const QString &link);
    // Removes the package and its folder, unless it has been handed to the update script.
    void discardPackage();
    // Ends the download as failed: `error` is shown, the package is removed.
    void fail(const QString &error);
    // Ends a check without an answer: nothing is offered, and a check the user asked for says why.
    void checkFailed(bool asked, const QString &reason);
    // The update script's arguments that name the package and its versions.
    QStringList scriptArguments(const QString &package) const;

    QNetworkAccessManager downloadManager;
    QNetworkReply *downloadReply = nullptr;
    QString lastError;
    bool downloadActive = false;
    int knownTotal = 0;
    QNetworkReply *signatureReply = nullptr;
    // The signature that vouched for the last downloaded package; empty until one did.
    QByteArray verifiedSignature;
    // Whether the update script's check passed the package of this download.
    bool scriptChecked = false;
    std::unique_ptr<QTemporaryDir> packageFolder;
    std::unique_ptr<QFile> packageFile;

    // The checks handed to the pool that may not have ended yet; only the GUI thread touches the list.
    QList<QFuture<void>> checks;

    mutable QMutex lock;
    QString versionText;
    QString downloadLink;
    QString signatureLink;
};
