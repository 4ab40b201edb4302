#include "app/autoupdate.h"

#include "core/commandrunner.h"
#include "core/safefile.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/webaddress.h"
#include "io/networkmanager.h"
#include "io/transferlimits.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>
#include <QtConcurrent>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

AutoUpdate::AutoUpdate(QObject *parent)
    : QObject(parent)
{
    connect(&downloadManager, &QNetworkAccessManager::finished, this, &AutoUpdate::SaveUpdaterToTempFile);
}

AutoUpdate::~AutoUpdate()
{
    // A check works on this object, so none may outlive it. Nor may one outlive the application object:
    // the application's end waits for the pool, and a request that a check makes once the application
    // is being taken apart never finishes, so that end would never come.
    for (QFuture<void> &check : checks)
        check.cancel();
    for (QFuture<void> &check : checks)
        check.waitForFinished();
    forget(downloadReply);
    forget(signatureReply);
    discardPackage();
}

void AutoUpdate::checkAutoUpdate(bool ignoreSensitivity, bool showUpToDate)
{
    checks.erase(
        std::remove_if(checks.begin(), checks.end(), [](const QFuture<void> &check) { return check.isFinished(); }),
        checks.end());
    checks << QtConcurrent::run(
        [this, ignoreSensitivity, showUpToDate] { checkAutoUpdateImpl(ignoreSensitivity, showUpToDate); });
}

void AutoUpdate::checkAutoUpdateImpl(bool ignoreSensitivity, bool showUpToDate)
{
    if (Settings::get(Keys::kAutoUpdate) == 0 && !ignoreSensitivity) {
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
        checkFailed(showUpToDate, QStringLiteral("The service could not be reached or refused the request."));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QVariantMap reply = document.object().toVariantMap();
    const QString version = reply.value("osx_version").toString();
    const QString link = reply.value("osx_download_link").toString();
    {
        // Every answer replaces the offer of the one before, so a reply without a link never offers what
        // an older reply named.
        QMutexLocker locker(&lock);
        versionText
            = version.isEmpty() ? QString() : version + QStringLiteral(" ") + reply.value("osx_features").toString();
        downloadLink = link;
        signatureLink = reply.value("signature_link").toString();
    }
    if (!document.isObject()) {
        checkFailed(showUpToDate, QStringLiteral("The service's answer could not be read."));
        return;
    }
    if (version.isEmpty()) {
        checkFailed(showUpToDate, QStringLiteral("The service's answer names no version."));
        return;
    }
    if (updateIsNewer()) {
        if (link.isEmpty()) {
            QMutexLocker locker(&lock);
            versionText.clear();
            locker.unlock();
            // The service's text is not repeated: the message box would take markup in it for its own.
            checkFailed(showUpToDate, QStringLiteral("The service offers a newer version without a download."));
            return;
        }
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

void AutoUpdate::checkFailed(bool asked, const QString &reason)
{
    qDebug() << "update check failed:" << reason;
    emit NewVersionAvailable(false, QStringLiteral("none"));
    if (asked)
        emit checkFailed_Signal(reason);
}

QVariantMap AutoUpdate::parseReply(QByteArray body)
{
    return QJsonDocument::fromJson(body).object().toVariantMap();
}

bool AutoUpdate::updateIsNewer()
{
    // "Never" only keeps the automatic check from running; a check that runs compares as in mode 1.
    const int mode = Settings::get(Keys::kAutoUpdate);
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
    // Mode 2 also takes a later build of the same release; an update never goes back, not even by a
    // build.
    return newer || (mode == 2 && sameRelease && a[3] > b[3]);
}

namespace {

constexpr int kEd25519SignatureBytes = 64;
// A signature file is 64 bytes; anything much larger is none.
constexpr qint64 kMaxSignatureReply = 4096;

const QString kUpdatesFolder = QStringLiteral("updates");
const QString kPackageFolderPrefix = QStringLiteral("package-");
const QString kNoWebLink = QStringLiteral("The update's address is not a web address.");
const QString kCannotSave = QStringLiteral("The update cannot be saved.");
const QString kNotDownloaded = QStringLiteral("The update could not be downloaded.");
const QString kNotSigned = QStringLiteral("The update is not signed.");
const QString kSignatureMissing = QStringLiteral("The update's signature could not be downloaded.");

// Where the private package folders are made: the user's own cache folder, not the shared temporary one.
QString updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + kUpdatesFolder;
}

QMutex g_keyLock;
QByteArray g_testKey;
QString g_testScript;

const QString kInstallNote = QStringLiteral("not-installed.txt");
// A note is a line or two; anything larger is not one the script wrote.
constexpr qint64 kMaxInstallNote = 4096;
// The script's check unpacks the program alone; a minute is ample for any package.
constexpr int kScriptCheckMs = 60000;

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
    {
        QMutexLocker locker(&g_keyLock);
        if (!g_testScript.isEmpty())
            return g_testScript;
    }
#ifdef Q_OS_MACOS
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/mac_auto_update.sh");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/install-update.sh");
#endif
}

void AutoUpdate::setUpdateScriptForTesting(const QString &path)
{
    QMutexLocker locker(&g_keyLock);
    g_testScript = path;
}

QString AutoUpdate::installNotePath()
{
    return updatesFolder() + QLatin1Char('/') + kInstallNote;
}

QString AutoUpdate::takeInstallNote()
{
    const QString path = installNotePath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QString();
    QString note;
    QFile file(path);
    if (!info.isSymLink() && info.isFile() && info.size() <= kMaxInstallNote && file.open(QIODevice::ReadOnly))
        note = QString::fromUtf8(file.read(kMaxInstallNote)).trimmed();
    file.close();
    // Told once: the note goes whether or not it could be read.
    if (!QFile::remove(path))
        qWarning() << "cannot remove" << path;
    return note;
}

QString AutoUpdate::offeredVersion() const
{
    QMutexLocker locker(&lock);
    return versionText.section(QLatin1Char(' '), 0, 0);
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

QString AutoUpdate::packagePath() const
{
    return packageFile ? packageFile->fileName() : QString();
}

bool AutoUpdate::preparePackage(const QString &link)
{
    // Private too, for the note the update script leaves there.
    const QString parent = updatesFolder();
    if (!SafeFile::ensurePrivateFolder(parent))
        return false;
    // The folders of earlier downloads: one whose package was installed stays until the next download.
    const QFileInfoList old
        = QDir(parent).entryInfoList({kPackageFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : old) {
        if (!folder.isSymLink())
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
    // Made new with a name nobody could guess in advance, and open to this user only.
    packageFolder = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + kPackageFolderPrefix + "XXXXXX");
    if (!packageFolder->isValid()) {
        packageFolder.reset();
        return false;
    }
    QString name = QFileInfo(QUrl(link).path()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("package");
    packageFile = std::make_unique<QFile>(packageFolder->filePath(name));
    return packageFile->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
}

void AutoUpdate::discardPackage()
{
    scriptChecked = false;
    packageFile.reset();
    // A folder that was handed to the update script no longer removes itself.
    if (packageFolder && packageFolder->autoRemove())
        packageFolder->remove();
    packageFolder.reset();
}

void AutoUpdate::fail(const QString &error)
{
    lastError = error;
    qWarning() << "update not downloaded:" << error;
    discardPackage();
    emit UpdateDownloaded(false);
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
    discardPackage();
    verifiedSignature.clear();
    downloadActive = true;
    knownTotal = 0;
    const QUrl url(link);
    // A "file:" link would copy a local file, and another scheme is no download.
    if (!WebAddress::isWeb(url)) {
        fail(kNoWebLink);
        return;
    }
    if (!preparePackage(link)) {
        fail(kCannotSave);
        return;
    }
    QNetworkRequest packageRequest(url);
    TransferGuard::askUncompressed(&packageRequest);
    downloadReply = downloadManager.get(packageRequest);
    // Written to the private file as it arrives, held to the minimum rate of every file download.
    TransferGuard::watch(downloadReply, TransferLimits::file(), packageFile.get());
    connect(downloadReply, &QNetworkReply::downloadProgress, this, &AutoUpdate::DownloadProgress);
}

void AutoUpdate::stopDownload(int)
{
    if (!downloadReply)
        return;
    downloadActive = false;
    forget(downloadReply);
    forget(signatureReply);
    // Nothing is left behind but a package handed to the update script.
    discardPackage();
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
    if (reply != downloadReply || !packageFile)
        return;
    packageFile->close();
    const TransferGuard *guard = TransferGuard::of(reply);
    // A refusal of the server (a redirect is not followed) names no package there; only the body of a
    // success is written, so the file is empty then.
    const bool refused = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 300;
    if ((guard && !guard->problem().isEmpty()) || (reply->error() != QNetworkReply::NoError && !refused)) {
        fail(kNotDownloaded);
        return;
    }
    if (refused || packageFile->size() < kMinimumPackageBytes) {
        QByteArray body;
        if (packageFile->open(QIODevice::ReadOnly))
            body = packageFile->read(kMinimumPackageBytes);
        qDebug() << "ERROR from temp file download: " << body;
        fail(QStringLiteral("File not found!"));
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
    if (link.isEmpty() || !WebAddress::isWeb(QUrl(link))) {
        fail(kNotSigned);
        return;
    }
    QNetworkRequest signatureRequest {QUrl(link)};
    TransferGuard::askUncompressed(&signatureRequest);
    signatureReply = downloadManager.get(signatureRequest);
    // The same deadline as any JSON or text request.
    TransferLimits limits = TransferLimits::text();
    limits.maxBytes = kMaxSignatureReply;
    TransferGuard::watch(signatureReply, limits);
}

void AutoUpdate::checkSignature(QNetworkReply *reply)
{
    const TransferGuard *guard = TransferGuard::of(reply);
    const bool fetched = reply->error() == QNetworkReply::NoError && guard && guard->problem().isEmpty();
    const QByteArray signature = fetched ? guard->body() : QByteArray();
    signatureReply->deleteLater();
    signatureReply = nullptr;
    if (!fetched) {
        fail(kSignatureMissing);
        return;
    }
    const QString problem = signatureProblem(packagePath(), signature);
    if (!problem.isEmpty()) {
        // An unchecked package is not left where an install could pick it up.
        fail(problem);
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

QStringList AutoUpdate::scriptArguments(const QString &package) const
{
    return {QStringLiteral("--offered"), offeredVersion(), QStringLiteral("--installed"),
        QString::fromLatin1(BuildConfig::kVersion), QStringLiteral("--note"), installNotePath(), package};
}

bool AutoUpdate::confirmPackage()
{
    // Checked again from the disk: the file is what the script will install.
    QString problem = signatureProblem(packagePath(), verifiedSignature);
    if (problem.isEmpty() && scriptChecked)
        return true;
    if (problem.isEmpty()) {
        // What the script would refuse is refused now, while this program still runs. Once is enough
        // for a package: its bytes are vouched for by the signature checked above.
        const CommandResult checked = CommandRunner::execute(QStringLiteral("/bin/bash"),
            QStringList {updateScriptPath(), QStringLiteral("--check")} + scriptArguments(packagePath()),
            kScriptCheckMs);
        scriptChecked = checked.succeeded();
        if (scriptChecked)
            return true;
        QString said = QString::fromUtf8(checked.standardError).trimmed().section(QLatin1Char('\n'), -1);
        said.remove(QRegularExpression(QStringLiteral("^install-update: ")));
        problem = QStringLiteral("The update cannot be installed: %1.")
                      .arg(said.isEmpty() ? QStringLiteral("its check did not finish") : said);
    }
    lastError = problem;
    qWarning() << "update refused:" << problem;
    discardPackage();
    return false;
}

void AutoUpdate::LaunchUpdate()
{
    if (!packageFolder || !confirmPackage())
        return;
    const QString package = packagePath();
    // From here on the package belongs to the update script, which runs on after this program quits.
    packageFolder->setAutoRemove(false);
    const QString program = QStringLiteral("/bin/bash");
    const QStringList arguments = QStringList {updateScriptPath()} + scriptArguments(package);
    qDebug() << "Running" << program << arguments;
    CommandRunner::startDetached(program, arguments);
    QCoreApplication::quit();
}
