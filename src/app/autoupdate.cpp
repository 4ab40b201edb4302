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

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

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
        signatureLink = reply.value("signature_link").toString();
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
    const bool sameRelease = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    const bool newer = a[0] > b[0] || (a[0] == b[0] && a[1] > b[1]) || (a[0] == b[0] && a[1] == b[1] && a[2] > b[2]);
    // Mode 2 also takes a build of the same release, whichever way its fourth number went; never an
    // older release.
    return newer || (mode == 2 && sameRelease && a[3] != b[3]);
}

namespace {

constexpr int kEd25519SignatureBytes = 64;

QMutex g_keyLock;
QByteArray g_testKey;

} // namespace

bool AutoUpdate::verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    if (publicKeyPem.trimmed().isEmpty() || signature.size() != kEd25519SignatureBytes)
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())), &BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    bool valid = false;
    // Only an Ed25519 key is accepted: another kind of key would bring its own digest and padding rules.
    if (key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 signs the message whole, so there is no digest to name.
        if (context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1) {
            valid = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                        size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                        size_t(data.size()))
                == 1;
        }
    }
    // A refused key or signature leaves its reasons on OpenSSL's error queue of this thread; they must not
    // surface in an unrelated later call (Qt's TLS shares the queue).
    ERR_clear_error();
    return valid;
}

QByteArray AutoUpdate::updatePublicKey()
{
    QMutexLocker locker(&g_keyLock);
    if (!g_testKey.isNull())
        return g_testKey;
    return QByteArray(BuildConfig::kUpdatePublicKey);
}

void AutoUpdate::setUpdatePublicKeyForTesting(const QByteArray &publicKeyPem)
{
    QMutexLocker locker(&g_keyLock);
    g_testKey = publicKeyPem;
}

QString AutoUpdate::updateScriptPath()
{
#ifdef Q_OS_MACOS
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/mac_auto_update.sh");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/install-update.sh");
#endif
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

void AutoUpdate::forget(QNetworkReply *&reply)
{
    // Cleared before the abort, whose finished() may arrive at once: by then the reply is nobody's.
    QNetworkReply *old = reply;
    reply = nullptr;
    if (!old)
        return;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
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
    // A download left running by an earlier call must not finish into this one.
    forget(downloadReply);
    forget(signatureReply);
    verifiedSignature.clear();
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
    forget(downloadReply);
    forget(signatureReply);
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
    if (!downloadActive)
        return;
    if (reply == signatureReply) {
        checkSignature(reply);
        return;
    }
    // Replies of a download that was replaced or stopped end here too.
    if (reply != downloadReply)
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
    if (!success) {
        emit UpdateDownloaded(false);
        return;
    }
    // The package counts as downloaded only once its signature has been checked.
    fetchSignature();
}

void AutoUpdate::fetchSignature()
{
    QString link;
    {
        QMutexLocker locker(&lock);
        link = signatureLink;
    }
    if (link.isEmpty()) {
        lastError = QStringLiteral("The update is not signed.");
        qWarning() << "update refused: the version reply names no signature";
        emit UpdateDownloaded(false);
        return;
    }
    signatureReply = downloadManager.get(QNetworkRequest(QUrl(link)));
}

void AutoUpdate::checkSignature(QNetworkReply *reply)
{
    // A signature larger than this is no Ed25519 signature; reading on would only fill the memory.
    const QByteArray signature
        = reply->error() == QNetworkReply::NoError ? reply->read(kEd25519SignatureBytes + 1) : QByteArray();
    signatureReply->deleteLater();
    signatureReply = nullptr;
    QString path;
    {
        QMutexLocker locker(&lock);
        path = localFile;
    }
    const QString problem = signatureProblem(path, signature);
    if (!problem.isEmpty()) {
        lastError = problem;
        qWarning() << "update refused:" << problem << path;
        // An unchecked package is not left where an install could pick it up.
        QFile::remove(path);
        emit UpdateDownloaded(false);
        return;
    }
    verifiedSignature = signature;
    emit UpdateDownloaded(true);
}

QString AutoUpdate::signatureProblem(const QString &path, const QByteArray &signature)
{
    const QByteArray key = updatePublicKey();
    if (key.trimmed().isEmpty())
        return QStringLiteral("This build cannot check the update's signature. Please install the update by hand.");
    QFile file(path);
    if (signature.isEmpty() || !file.open(QIODevice::ReadOnly) || !verifySignature(file.readAll(), signature, key))
        return QStringLiteral("The update's signature is not valid.");
    return QString();
}

void AutoUpdate::LaunchUpdate()
{
    QString package;
    {
        QMutexLocker locker(&lock);
        package = localFile;
    }
    // Checked again from the disk: the file is what the script will install, and it may have changed
    // since the download.
    const QString problem = signatureProblem(package, verifiedSignature);
    if (!problem.isEmpty()) {
        qWarning() << "update refused:" << problem << package;
        return;
    }
    const QString program = QStringLiteral("/bin/bash");
    const QStringList arguments {updateScriptPath(), package};
    qDebug() << "Running" << program << arguments;
    CommandRunner::startDetached(program, arguments);
    QCoreApplication::quit();
}
