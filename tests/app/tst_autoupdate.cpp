#include "app/autoupdate.h"
#include "core/settings.h"
#include "io/transferlimits.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/scopedenvironment.h"
#include "support/smalldisk.h"
#include "support/waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/mount.h>

#include <atomic>
#include <memory>

namespace {

// A key pair made for these tests only. The stand-in signs its packages with the private half, and the
// tests sign packages of their own with it.
const char kTestPrivateKey[] = "-----BEGIN PRIVATE KEY-----\n"
                               "MC4CAQAwBQYDK2VwBCIEIF18iAJk+CPqQYUbTT3acH/RQ7osOrMfrCpk03SZPPIV\n"
                               "-----END PRIVATE KEY-----\n";
const char kTestPublicKey[] = "-----BEGIN PUBLIC KEY-----\n"
                              "MCowBQYDK2VwAyEALW7OTSkeVyusYbVaFcq6n0AivyQZrwTxZm3rh4JsMoI=\n"
                              "-----END PUBLIC KEY-----\n";
// An Ed25519 key that signed nothing here, and a P-256 key: a key of another kind.
const char kOtherEd25519Key[] = "-----BEGIN PUBLIC KEY-----\n"
                                "MCowBQYDK2VwAyEARRLeBLm44Qg0CoGx3qm2C9VLpZ8AFy9D9OxiVqy8ifU=\n"
                                "-----END PUBLIC KEY-----\n";
const char kEcKey[] = "-----BEGIN PUBLIC KEY-----\n"
                      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEnxCN03vN7VaHS6JqXsE1F+cyK/pY\n"
                      "X4D5MKKkbpYp8+mDs5QLd7imY16DPtN1C66HK+jlaP7/mPSnH7kr43advQ==\n"
                      "-----END PUBLIC KEY-----\n";

const QString kVersionPath = QStringLiteral("/api/v3/desktop_versions/current");

QByteArray sign(const QByteArray &data)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(kTestPrivateKey, -1), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (!key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
               reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            != 1)
        return QByteArray();
    return signature;
}

QByteArray flipped(QByteArray bytes, int index)
{
    bytes[index] = char(bytes.at(index) ^ 0x01);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The private folders that packages are downloaded into.
QString updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates";
}

QStringList packageFolders()
{
    return QDir(updatesFolder()).entryList({"package-*"}, QDir::Dirs | QDir::Hidden);
}

const QFile::Permissions kOwnerOnly
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

} // namespace

class TestAutoUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionComparison_data();
    void versionComparison();
    void checkOutcomes_data();
    void checkOutcomes();
    void checkRunsOnThePoolAndAnswersOnTheGuiThread();
    void noCheckOutlivesItsChecker_data();
    void noCheckOutlivesItsChecker();
    void signatureVerification_data();
    void signatureVerification();
    void downloadAndInstall_data();
    void downloadAndInstall();
    void packageChangedAfterItsCheckIsNotInstalled();
    void sharedTemporaryFolderIsNeverTouched_data();
    void sharedTemporaryFolderIsNeverTouched();
    void progress_data();
    void progress();
    void stoppedDownloadReportsNothing();
#ifndef Q_OS_MACOS
    void installScript_data();
    void installScript();
    void applyRefusesWhatTheScriptWould_data();
    void applyRefusesWhatTheScriptWould();
#endif

private:
    // Points the version reply at a package of the test's own bytes and its signature.
    void servePackage(const QString &link, const QByteArray &package, const QByteArray &signature, bool withSignature,
        const QString &version = "1.8.0.0");
    bool serveBytes(const QString &path, const QByteArray &bytes);
    // Offers `package` as "/downloads/p.tar.gz", signed, and has `update` download it.
    void downloadSigned(AutoUpdate &update, const QByteArray &package)
    {
        servePackage("/downloads/p.tar.gz", package, sign(package), true);
        QSignalSpy downloaded(&update, &AutoUpdate::UpdateDownloaded);
        check(update);
        update.startDownload();
        QVERIFY(downloaded.wait(10000));
        QCOMPARE(downloaded.first().first().toBool(), true);
    }
    // Runs the check on this thread, so its outcome is known when it returns.
    void check(AutoUpdate &update)
    {
        update.checkAutoUpdateImpl(true, false);
    }

    DevService dev;
    QTemporaryDir keyDir;
    QTemporaryDir temporary;
};

void TestAutoUpdate::initTestCase()
{
    QVERIFY(keyDir.isValid() && temporary.isValid());
    const QString keyFile = keyDir.filePath("signing-key.pem");
    QFile key(keyFile);
    QVERIFY(key.open(QIODevice::WriteOnly) && key.write(kTestPrivateKey) > 0);
    key.close();
    QVERIFY2(dev.start(DevService::Http, {"--signing-key", keyFile}), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    QCOMPARE(dev.updatePublicKeyPem(), QByteArray(kTestPublicKey));
    // Packages land in this test's own temporary folder, so parallel runs never share a file.
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), temporary.path());
}

void TestAutoUpdate::init()
{
    QVERIFY(dev.reset());
    TransferLimits::restoreDefaults();
    Settings::settings->remove("kAutoUpdate");
    AutoUpdate::setUpdatePublicKeyForTesting(kTestPublicKey);
}

void TestAutoUpdate::cleanup()
{
    AutoUpdate::setUpdatePublicKeyForTesting(QByteArray());
    QDir folder(temporary.path());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

bool TestAutoUpdate::serveBytes(const QString &path, const QByteArray &bytes)
{
    bool ok = false;
    dev.control("POST", "answer",
        {{"path", path}, {"status", 200}, {"body_base64", QString::fromLatin1(bytes.toBase64())},
            {"content_type", "application/octet-stream"}},
        &ok);
    return ok;
}

void TestAutoUpdate::servePackage(const QString &link, const QByteArray &package, const QByteArray &signature,
    bool withSignature, const QString &version)
{
    // A link with a scheme of its own is taken as it is; a path is one of the stand-in's.
    const QString full = link.contains(':') ? link : dev.urlString() + link;
    QJsonObject reply {{"osx_version", version}, {"osx_download_link", full}, {"osx_features", "Sharper."}};
    if (withSignature)
        reply.insert("signature_link", dev.urlString() + QUrl(full).path() + ".sig");
    QVERIFY(dev.setAnswer(kVersionPath, 200, reply));
    if (!link.endsWith('/') && !link.contains(':')) {
        QVERIFY(serveBytes(link, package));
        if (!signature.isNull())
            QVERIFY(serveBytes(link + ".sig", signature));
    }
}

void TestAutoUpdate::versionComparison_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("features");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("newer");
    // The running version is 1.7.0.101.
    QTest::newRow("same version") << "1.7.0.101"
                                  << "" << 1 << false;
    QTest::newRow("same version, mode 2") << "1.7.0.101"
                                          << "" << 2 << false;
    QTest::newRow("fourth up") << "1.7.0.102"
                               << "" << 1 << false;
    QTest::newRow("fourth up, mode 2") << "1.7.0.102"
                                       << "" << 2 << true;
    // Updates never go back, not even by a build.
    QTest::newRow("fourth down, mode 2") << "1.7.0.100"
                                         << "" << 2 << false;
    QTest::newRow("third up") << "1.7.1.0"
                              << "" << 1 << true;
    QTest::newRow("third up, mode 2") << "1.7.1.0"
                                      << "" << 2 << true;
    QTest::newRow("first up") << "2.0.0.0"
                              << "" << 1 << true;
    QTest::newRow("older release") << "1.6.9.999"
                                   << "" << 1 << false;
    // Its fourth number differs, but it is another, older release.
    QTest::newRow("older release, mode 2") << "1.6.9.999"
                                           << "" << 2 << false;
    QTest::newRow("two parts") << "1.8"
                               << "" << 1 << false;
    QTest::newRow("two parts, mode 2") << "1.8"
                                       << "" << 2 << false;
    QTest::newRow("five parts") << "1.7.0.101.1"
                                << "" << 2 << false;
    QTest::newRow("a part not a number") << "x.8.0.0"
                                         << "" << 1 << false;
    QTest::newRow("features with full stops") << "1.7.1.0"
                                              << "Faster. 2.0.0.0 soon." << 1 << true;
    QTest::newRow("features with full stops, older") << "1.6.0.0"
                                                     << "1.9.9.9 is next." << 1 << false;
    // "Check Now" forced past "Never" compares as a regular check.
    QTest::newRow("mode 0 forced") << "2.0.0.0"
                                   << "" << 0 << true;
    QTest::newRow("mode 0 forced, fourth up") << "1.7.0.102"
                                              << "" << 0 << false;
}

void TestAutoUpdate::versionComparison()
{
    QFETCH(QString, offered);
    QFETCH(QString, features);
    QFETCH(int, mode);
    QFETCH(bool, newer);
    Settings::set("kAutoUpdate", mode);
    QVERIFY(dev.setCurrentVersion(offered, features));
    AutoUpdate update(nullptr);
    QSignalSpy available(&update, &AutoUpdate::NewVersionAvailable);
    QSignalSpy upToDate(&update, &AutoUpdate::noUpdateAvailable_Signal);

    update.checkAutoUpdateImpl(true, true);

    if (newer) {
        QCOMPARE(available.size(), 1);
        QCOMPARE(available.first(), (QVariantList {true, offered + " " + features}));
        QCOMPARE(upToDate.size(), 0);
    } else {
        QCOMPARE(available.size(), 0);
        QCOMPARE(upToDate.size(), 1);
    }
}

void TestAutoUpdate::checkOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("ignoreSensitivity");
    QTest::addColumn<bool>("showUpToDate");
    QTest::addColumn<int>("requests");
    // The emissions: "available <flag> <text>", "up to date" or "failed: <reason>".
    QTest::addColumn<QStringList>("outcome");
    const QString none = "available 0 none";
    QTest::newRow("never, automatic check") << "newer" << 0 << false << false << 0 << QStringList {none};
    QTest::newRow("never, Check Now") << "newer" << 0 << true << true << 1
                                      << QStringList {"available 1 1.8.0.0 Sharper."};
    QTest::newRow("up to date, Check Now") << "same" << 1 << true << true << 1 << QStringList {"up to date"};
    QTest::newRow("not newer, quiet") << "same" << 1 << false << false << 1 << QStringList();
    QTest::newRow("request fails, Check Now")
        << "fails" << 1 << true << true << 1
        << QStringList {none, "failed: The service could not be reached or refused the request."};
    QTest::newRow("request fails, automatic check") << "fails" << 1 << false << false << 1 << QStringList {none};
    QTest::newRow("not JSON, Check Now") << "malformed" << 1 << true << true << 1
                                         << QStringList {none, "failed: The service's answer could not be read."};
    QTest::newRow("not JSON, automatic check") << "malformed" << 1 << false << false << 1 << QStringList {none};
    QTest::newRow("link missing, Check Now")
        << "no link" << 1 << true << true << 1
        << QStringList {none, "failed: The service offers a newer version without a download."};
    // A reply that lacks the link takes the offer of the check before it away.
    QTest::newRow("link missing after an offer")
        << "offer, then no link" << 1 << true << true << 2
        << QStringList {
               "available 1 1.8.0.0 Sharper.", none, "failed: The service offers a newer version without a download."};
}

void TestAutoUpdate::checkOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, ignoreSensitivity);
    QFETCH(bool, showUpToDate);
    QFETCH(int, requests);
    QFETCH(QStringList, outcome);
    Settings::set("kAutoUpdate", mode);
    AutoUpdate update(nullptr);
    QStringList seen;
    connect(&update, &AutoUpdate::NewVersionAvailable, this,
        [&](bool flag, const QString &text) { seen << QString("available %1 %2").arg(int(flag)).arg(text); });
    connect(&update, &AutoUpdate::noUpdateAvailable_Signal, this, [&] { seen << "up to date"; });
    connect(&update, &AutoUpdate::checkFailed_Signal, this, [&](const QString &why) { seen << "failed: " + why; });

    if (kind == "newer")
        QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper."));
    else if (kind == "same")
        QVERIFY(dev.setCurrentVersion("1.7.0.101"));
    else if (kind == "fails")
        QVERIFY(dev.failWithStatus(kVersionPath, 500));
    else if (kind == "malformed")
        QVERIFY(dev.malformedBody(kVersionPath));
    else if (kind == "no link")
        QVERIFY(dev.control("POST", "version", {{"osx_version", "1.8.0.0"}, {"omit", QJsonArray {"osx_download_link"}}})
                    .isObject());
    if (kind == "offer, then no link") {
        QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper."));
        update.checkAutoUpdateImpl(ignoreSensitivity, showUpToDate);
        QVERIFY(dev.control("POST", "version", {{"osx_version", "1.9.0.0"}, {"omit", QJsonArray {"osx_download_link"}}})
                    .isObject());
    }

    update.checkAutoUpdateImpl(ignoreSensitivity, showUpToDate);

    QCOMPARE(seen, outcome);
    QCOMPARE(dev.requestCount(kVersionPath), requests);
    // After a failed check nothing is left to download, not even what an earlier answer offered.
    if (outcome.join('|').contains("failed")) {
        update.startDownload();
        QCOMPARE(update.packagePath(), QString());
        update.stopDownload(0);
    }
}

void TestAutoUpdate::checkRunsOnThePoolAndAnswersOnTheGuiThread()
{
    QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper."));
    AutoUpdate update(nullptr);
    QThread *receivedOn = nullptr;
    QString text;
    connect(&update, &AutoUpdate::NewVersionAvailable, this, [&](bool, const QString &offered) {
        receivedOn = QThread::currentThread();
        text = offered;
    });

    update.checkAutoUpdate(false, false);
    // It returns before the answer: the request waits on a pool thread.
    QVERIFY(!receivedOn);
    QVERIFY(TestSupport::waitUntil([&] { return receivedOn != nullptr; }));
    QCOMPARE(receivedOn, QCoreApplication::instance()->thread());
    QCOMPARE(text, QString("1.8.0.0 Sharper."));
    QCOMPARE(dev.requests(kVersionPath).first().method, QString("GET"));
}

void TestAutoUpdate::noCheckOutlivesItsChecker_data()
{
    QTest::addColumn<bool>("started"); // the check is under way, or still waits for a pool thread
    QTest::newRow("under way") << true;
    QTest::newRow("queued") << false;
}

// The application object's end waits for the pool, and a check that runs on once the application is
// being taken apart never finishes: the checker's end must end its checks.
void TestAutoUpdate::noCheckOutlivesItsChecker()
{
    QFETCH(bool, started);
    QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper."));
    QVERIFY(dev.delay(kVersionPath, 1000));
    // Holds the pool's one thread until the test has looked, however the test ends.
    struct BusyPool
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore release;
        void occupy()
        {
            pool->setMaxThreadCount(1);
            pool->start([this] { release.acquire(); });
        }
        ~BusyPool()
        {
            release.release();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        }
    };
    std::atomic<bool> answered {false};
    {
        BusyPool busy;
        if (!started)
            busy.occupy();
        {
            AutoUpdate update(nullptr);
            connect(
                &update, &AutoUpdate::NewVersionAvailable, &update, [&] { answered = true; }, Qt::DirectConnection);
            update.checkAutoUpdate(false, false);
            if (started)
                QVERIFY(dev.waitForRequests(kVersionPath));
        }
        // Gone with its checker: answered before it went, or never run at all.
        QCOMPARE(answered.load(), started);
    }
    QCOMPARE(dev.requestCount(kVersionPath), started ? 1 : 0);
    QCOMPARE(answered.load(), started);
}

void TestAutoUpdate::signatureVerification_data()
{
    const QByteArray data = QByteArray("package bytes") + '\0' + QByteArray("\xff after a zero");
    const QByteArray signature = sign(data);
    QCOMPARE(signature.size(), 64);
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("good") << data << signature << QByteArray(kTestPublicKey) << true;
    // As a multi-line value reaches the build's header: without a line break at its end.
    QTest::newRow("key without its last line break")
        << data << signature << QByteArray(kTestPublicKey).trimmed() << true;
    QTest::newRow("empty package, signed") << QByteArray() << sign(QByteArray()) << QByteArray(kTestPublicKey) << true;
    QTest::newRow("one bit of the package") << flipped(data, 3) << signature << QByteArray(kTestPublicKey) << false;
    QTest::newRow("one bit of the signature") << data << flipped(signature, 40) << QByteArray(kTestPublicKey) << false;
    QTest::newRow("package cut short") << data.left(data.size() - 1) << signature << QByteArray(kTestPublicKey)
                                       << false;
    QTest::newRow("signature cut short") << data << signature.left(63) << QByteArray(kTestPublicKey) << false;
    QTest::newRow("signature too long") << data << signature + '\0' << QByteArray(kTestPublicKey) << false;
    QTest::newRow("no signature") << data << QByteArray() << QByteArray(kTestPublicKey) << false;
    QTest::newRow("another signer's key") << data << signature << QByteArray(kOtherEd25519Key) << false;
    QTest::newRow("a key of another kind") << data << signature << QByteArray(kEcKey) << false;
    QTest::newRow("no key") << data << signature << QByteArray() << false;
    QTest::newRow("not a key") << data << signature << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n") << false;
}

void TestAutoUpdate::signatureVerification()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    QCOMPARE(AutoUpdate::verifySignature(data, signature, key), valid);
}

void TestAutoUpdate::downloadAndInstall_data()
{
    // The service answers a missing package with a page of up to 8192 bytes: only a larger file is one.
    const QByteArray smallest(8193, 'p');
    const QByteArray tooSmall(8192, 'p');
    const QString notValid = "The update's signature is not valid.";
    QTest::addColumn<QString>("link"); // empty: the stand-in's own package
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QByteArray>("signature"); // null: none served
    QTest::addColumn<bool>("signatureLinked");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("fault"); // "", "trickle package", "trickle signature"
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("error");

    const QByteArray key(kTestPublicKey);
    QTest::newRow("the stand-in's package") << "" << QByteArray() << QByteArray() << true << key << "" << true << "";
    QTest::newRow("smallest package") << "/downloads/p.tar.gz" << smallest << sign(smallest) << true << key << ""
                                      << true << "";
    // Never checked or offered, and not left behind either.
    QTest::newRow("one byte too small") << "/downloads/p.tar.gz" << tooSmall << sign(tooSmall) << true << key << ""
                                        << false << "File not found!";
    QTest::newRow("tampered package") << "/downloads/p.tar.gz" << flipped(smallest, 100) << sign(smallest) << true
                                      << key << "" << false << notValid;
    QTest::newRow("signed by another key") << "/downloads/p.tar.gz" << smallest << sign(smallest) << true
                                           << QByteArray(kOtherEd25519Key) << "" << false << notValid;
    QTest::newRow("signature not there") << "/downloads/p.tar.gz" << smallest << QByteArray() << true << key << ""
                                         << false << "The update's signature could not be downloaded.";
    // A signature file is 64 bytes: a reply past 4096 bytes is none, and is not read on.
    QTest::newRow("signature reply of 4097 bytes")
        << "/downloads/p.tar.gz" << smallest << sign(smallest) + QByteArray(4097 - 64, '\0') << true << key << ""
        << false << "The update's signature could not be downloaded.";
    QTest::newRow("no signature linked") << "/downloads/p.tar.gz" << smallest << sign(smallest) << false << key << ""
                                         << false << "The update is not signed.";
    // A build without an update key can check nothing and so installs nothing.
    QTest::newRow("build without a key")
        << "/downloads/p.tar.gz" << smallest << sign(smallest) << true << QByteArray("") << "" << false
        << "This build cannot check the update's signature. Please install the update by hand.";
    QTest::newRow("link ends with a slash")
        << "/downloads/" << smallest << QByteArray() << true << key << "" << false << "File not found!";
    // A link that names a local file would copy it, world-readable, into the temporary folder.
    QTest::newRow("link to a local file") << "file://LOCAL" << smallest << sign(smallest) << true << key << "" << false
                                          << "The update's address is not a web address.";
    // A byte now and then is never silent for long; the package's minimum rate and the signature's
    // deadline end each.
    QTest::newRow("package trickled") << "" << QByteArray() << QByteArray() << true << key << "trickle package" << false
                                      << "The update could not be downloaded.";
    QTest::newRow("signature trickled") << "" << QByteArray() << QByteArray() << true << key << "trickle signature"
                                        << false << "The update's signature could not be downloaded.";
}

void TestAutoUpdate::downloadAndInstall()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, signature);
    QFETCH(bool, signatureLinked);
    QFETCH(QByteArray, key);
    QFETCH(QString, fault);
    QFETCH(bool, success);
    QFETCH(QString, error);
    AutoUpdate::setUpdatePublicKeyForTesting(key);
    QString packagePath = link;
    if (link.isEmpty()) {
        QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper.", 20000));
        packagePath = "/downloads/PanorellWallpaperScreensaver-1.8.0.0.tar.gz";
    } else {
        if (link.startsWith("file:")) {
            const QString local = temporary.filePath("local.tar.gz");
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(package) == package.size());
            link = QUrl::fromLocalFile(local).toString();
        }
        servePackage(link, package, signature, signatureLinked);
    }
    if (fault == "trickle package") {
        QVERIFY(dev.trickle(packagePath, 50));
        TransferLimits files = TransferLimits::file();
        files.rateWindowMs = 300;
        files.minimumBytesPerWindow = 4096;
        TransferLimits::setFile(files);
    } else if (fault == "trickle signature") {
        QVERIFY(dev.trickle(packagePath + ".sig", 100));
        TransferLimits text = TransferLimits::text();
        text.deadlineMs = 500;
        TransferLimits::setText(text);
    }
    AutoUpdate update(nullptr);
    QSignalSpy downloaded(&update, &AutoUpdate::UpdateDownloaded);
    check(update);

    update.startDownload();
    QVERIFY(downloaded.size() == 1 || downloaded.wait(10000));
    QCOMPARE(downloaded.size(), 1);
    QCOMPARE(downloaded.first().first().toBool(), success);
    QCOMPARE(update.LastErrorString(), error);
    QCOMPARE(dev.requestCount(packagePath), link.startsWith("file:") ? 0 : 1);
    const QString localFile = update.packagePath();
    if (success) {
        // In a folder of its own under the user's cache, which only this user may enter.
        QCOMPARE(QFileInfo(localFile).absolutePath().section('/', 0, -2), updatesFolder());
        QCOMPARE(QFile::permissions(QFileInfo(localFile).absolutePath()), kOwnerOnly);
        if (link.isEmpty())
            QVERIFY(QFileInfo(localFile).size() > 20000);
        else
            QCOMPARE(fileBytes(localFile), package);
    } else {
        // A failed download leaves nothing behind.
        QVERIFY(localFile.isEmpty());
        QCOMPARE(packageFolders(), QStringList());
    }
    QCOMPARE(QDir(temporary.path()).entryList(QDir::Files),
        link.startsWith("file:") ? QStringList {"local.tar.gz"} : QStringList());

    // Apply: only a package that passed its check reaches the update script.
    CommandRecorder recorder;
    update.LaunchUpdate();
    QList<QStringList> commands;
    if (success) {
#ifdef Q_OS_MACOS
        const QString script = QCoreApplication::applicationDirPath() + "/../Resources/mac_auto_update.sh";
#else
        const QString script = QCoreApplication::applicationDirPath() + "/install-update.sh";
#endif
        const QStringList versions {
            "--offered", "1.8.0.0", "--installed", "1.7.0.101", "--note", AutoUpdate::installNotePath(), localFile};
        // The script checks the package while the program still runs, then installs it.
        commands << QStringList {"/bin/bash", script, "--check"} + versions
                 << QStringList {"/bin/bash", script} + versions;
    }
    QCOMPARE(recorder.lines(), commands);
    if (success) {
        QCOMPARE(recorder.commands().at(0).mode, Command::Wait);
        QCOMPARE(recorder.commands().at(1).mode, Command::Detached);
    }
    // The program quits once it has handed the package over, and keeps running when it refused it.
    QCOMPARE(TestSupport::takeQuitRequest(), success);
    update.stopDownload(success ? 1 : 0);
    // The package handed over stays for the script, which runs on after the program has quit.
    if (success)
        QCOMPARE(fileBytes(localFile).size(), link.isEmpty() ? QFileInfo(localFile).size() : package.size());
}

void TestAutoUpdate::packageChangedAfterItsCheckIsNotInstalled()
{
    AutoUpdate update(nullptr);
    downloadSigned(update, QByteArray(20000, 'g'));

    QFile file(update.packagePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(10) && file.putChar('X'));
    file.close();
    CommandRecorder recorder;
    update.LaunchUpdate();
    QCOMPARE(recorder.lines(), QList<QStringList>());
    QVERIFY(!TestSupport::takeQuitRequest());
    QCOMPARE(update.LastErrorString(), QString("The update's signature is not valid."));
    QCOMPARE(packageFolders(), QStringList());

    // Nor without any download at all.
    AutoUpdate fresh(nullptr);
    check(fresh);
    fresh.LaunchUpdate();
    QCOMPARE(recorder.lines(), QList<QStringList>());
    QVERIFY(!TestSupport::takeQuitRequest());
    update.stopDownload(0);
}

// What another account may have put in the shared temporary folder, at the name the package had
// there: a link to a file of this user's, or a file of its own that it can still write to.
void TestAutoUpdate::sharedTemporaryFolderIsNeverTouched_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("planted link") << true;
    QTest::newRow("file made in advance") << false;
}

void TestAutoUpdate::sharedTemporaryFolderIsNeverTouched()
{
    QFETCH(bool, link);
    const QString planted = temporary.filePath("p.tar.gz");
    const QString victim = temporary.filePath("victim.txt");
    QFile target(link ? victim : planted);
    QVERIFY(target.open(QIODevice::WriteOnly) && target.write("this user's own file") > 0);
    target.close();
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(target.fileName(), everyone));
    if (link)
        QVERIFY(QFile::link(victim, planted));
    const QDateTime before = QFileInfo(target.fileName()).lastModified();

    const QByteArray package(20000, 'k');
    AutoUpdate update(nullptr);
    downloadSigned(update, package);
    CommandRecorder recorder;
    update.LaunchUpdate();
    QVERIFY(TestSupport::takeQuitRequest());

    // The script got the private copy, to check and then to install ...
    QCOMPARE(recorder.lines().size(), 2);
    QCOMPARE(recorder.lines().at(0).last(), recorder.lines().at(1).last());
    const QString handed = recorder.lines().last().last();
    QVERIFY2(handed.startsWith(updatesFolder() + "/package-"), qPrintable(handed));
    QCOMPARE(fileBytes(handed), package);
    // ... and what lies in the temporary folder is as it was.
    QCOMPARE(fileBytes(target.fileName()), QByteArray("this user's own file"));
    QCOMPARE(QFileInfo(target.fileName()).lastModified(), before);
    QCOMPARE(QFile::permissions(target.fileName()), everyone);
    QCOMPARE(QFileInfo(planted).isSymLink(), link);
    if (link)
        QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
    update.stopDownload(1);
}

void TestAutoUpdate::progress_data()
{
    QTest::addColumn<QList<QPair<qlonglong, qlonglong>>>("reports");
    QTest::addColumn<QStringList>("emitted");
    using Reports = QList<QPair<qlonglong, qlonglong>>;
    QTest::newRow("announced size") << Reports {{0, 9000}, {4000, 9000}, {9000, 9000}}
                                    << QStringList {"min 0", "max 9000", "value 0", "value 4000", "value 9000"};
    QTest::newRow("size not announced") << Reports {{100, -1}, {200, -1}}
                                        << QStringList {"min 0", "max -1", "value 100", "value 200"};
    QTest::newRow("size learnt late") << Reports {{100, -1}, {200, 500}}
                                      << QStringList {"min 0", "max -1", "value 100", "min 0", "max 500", "value 200"};
    // The known total starts at 0, so a first report of 0 changes nothing.
    QTest::newRow("nothing yet") << Reports {{0, 0}} << QStringList {"value 0"};
}

void TestAutoUpdate::progress()
{
    using Reports = QList<QPair<qlonglong, qlonglong>>;
    QFETCH(Reports, reports);
    QFETCH(QStringList, emitted);
    AutoUpdate update(nullptr);
    QStringList seen;
    connect(&update, &AutoUpdate::ProgressMinimum, this, [&](int v) { seen << QString("min %1").arg(v); });
    connect(&update, &AutoUpdate::ProgressMaximum, this, [&](int v) { seen << QString("max %1").arg(v); });
    connect(&update, &AutoUpdate::Progress, this, [&](int v) { seen << QString("value %1").arg(v); });
    for (const auto &report : reports)
        QVERIFY(QMetaObject::invokeMethod(
            &update, "DownloadProgress", Q_ARG(qlonglong, report.first), Q_ARG(qlonglong, report.second)));
    QCOMPARE(seen, emitted);
}

void TestAutoUpdate::stoppedDownloadReportsNothing()
{
    const QByteArray package(20000, 's');
    servePackage("/downloads/p.tar.gz", package, sign(package), true);
    QVERIFY(dev.delay("/downloads/p.tar.gz", 300));
    AutoUpdate update(nullptr);
    QSignalSpy downloaded(&update, &AutoUpdate::UpdateDownloaded);
    check(update);

    update.startDownload();
    QVERIFY(dev.waitForRequests("/downloads/p.tar.gz"));
    QCOMPARE(packageFolders().size(), 1);
    update.stopDownload(0);
    QTest::qWait(800);
    QCOMPARE(downloaded.size(), 0);
    QVERIFY(update.packagePath().isEmpty());
    QCOMPARE(packageFolders(), QStringList());

    // The next download of the same checker starts afresh and ends normally.
    QVERIFY(dev.clearRules());
    servePackage("/downloads/p.tar.gz", package, sign(package), true);
    update.startDownload();
    QVERIFY(downloaded.wait(10000));
    QCOMPARE(downloaded.first().first().toBool(), true);
    update.stopDownload(0);
}

#ifndef Q_OS_MACOS
namespace {

const QString kTop = "PanorellWallpaperScreensaver-1.8.0.0/";

// Writes a .tar.gz of `entries` (a name, then "file", "program", "dir", "link" or "old version file") to
// `out`. A program appends its tag ("new") to the file that STARTED_MARK names; a file holds "1.8.0.0".
bool makePackage(const QString &out, const QStringList &entries)
{
    QProcess maker;
    QStringList arguments {"-c", R"PY(
import io, sys, tarfile
out, entries = sys.argv[1], sys.argv[2:]
with tarfile.open(out, "w:gz") as archive:
    for name, kind in zip(entries[::2], entries[1::2]):
        info = tarfile.TarInfo(name.rstrip("/"))
        data = b""
        if kind == "dir":
            info.type, info.mode = tarfile.DIRTYPE, 0o755
        elif kind == "link":
            info.type, info.linkname = tarfile.SYMTYPE, "/tmp"
        else:
            data = {"program": b'#!/bin/sh\necho new >>"$STARTED_MARK"\n', "old version file": b"1.0.0.0\n"}.get(
                kind, b"1.8.0.0\n")
            info.size, info.mode = len(data), 0o755 if kind == "program" else 0o644
        archive.addfile(info, io.BytesIO(data))
)PY",
        out};
    maker.start("python3", arguments + entries);
    return maker.waitForFinished(10000) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0;
}

// An installation of version 1.7.0.101 in `folder`: the update script, a VERSION file and a program that
// appends "old" to the file that STARTED_MARK names.
bool makeInstallation(const QString &folder)
{
    QFile program(folder + "/PanorellWallpaperScreensaver");
    QFile version(folder + "/VERSION");
    const bool made = QDir().mkpath(folder)
        && QFile::copy(
            QString(PANORELL_SOURCE_DIR) + "/resources/linux/install-update.sh", folder + "/install-update.sh")
        && program.open(QIODevice::WriteOnly) && program.write("#!/bin/sh\necho old >>\"$STARTED_MARK\"\n") > 0
        && version.open(QIODevice::WriteOnly) && version.write("1.7.0.101\n") > 0;
    program.close();
    return made && program.setPermissions(program.permissions() | QFile::ExeOwner);
}

} // namespace

void TestAutoUpdate::installScript_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("writable");
    // Empty when the package is installed; else what the refusal says.
    QTest::addColumn<QString>("refusal");
    const QString top = kTop;
    const QString program = top + "PanorellWallpaperScreensaver";
    QTest::newRow("program and its files") << QStringList {top, "dir", program, "program", top + "VERSION", "file",
        top + "plugins/", "dir", top + "plugins/a.so", "file"}
                                           << "1.8.0.0" << true << "";
    // The stand-in's package is of this kind: it carries no program.
    QTest::newRow("no program") << QStringList {top + "VERSION", "file", top + "payload.bin", "file"} << "1.8.0.0"
                                << true << "the package holds no program";
    QTest::newRow("a name outside the folder") << QStringList {program, "program", top + "../escaped", "file"}
                                               << "1.8.0.0" << true << "unsafe name in the package";
    QTest::newRow("a second folder") << QStringList {program, "program", "other/escaped", "file"} << "1.8.0.0" << true
                                     << "the package holds more than one folder";
    QTest::newRow("a link") << QStringList {program, "program", top + "escaped", "link"} << "1.8.0.0" << true
                            << "the package holds links or special files";
    QTest::newRow("not an update folder") << QStringList {"Something-1.8.0.0/PanorellWallpaperScreensaver", "program"}
                                          << "1.8.0.0" << true << "not an update package: Something-1.8.0.0";
    // A signed package of any version may be offered under any version: the package's own decides.
    const QString older = "PanorellWallpaperScreensaver-1.0.0.0/PanorellWallpaperScreensaver";
    QTest::newRow("older package offered as newer") << QStringList {older, "program"} << "99.0.0.0" << true
                                                    << "the package holds version 1.0.0.0, not the offered 99.0.0.0";
    QTest::newRow("older package offered as itself") << QStringList {older,
        "program"} << "1.0.0.0" << true << "the package's version 1.0.0.0 is not newer than the installed 1.7.0.101";
    QTest::newRow("the installed version")
        << QStringList {"PanorellWallpaperScreensaver-1.7.0.101/PanorellWallpaperScreensaver", "program"} << "1.7.0.101"
        << true << "the package's version 1.7.0.101 is not newer than the installed 1.7.0.101";
    QTest::newRow("its version file says older") << QStringList {program, "program", top + "VERSION",
        "old version file"} << "1.8.0.0" << true << "the package's version file says 1.0.0.0, not the offered 1.8.0.0";
    QTest::newRow("offered version with markup")
        << QStringList {program, "program"} << "2.<b>.0.0" << true << "the offered version is not four numbers";
    // No entries: a download that is no archive at all.
    QTest::newRow("not an archive") << QStringList() << "1.8.0.0" << true << "not a readable package";
    QTest::newRow("installed folder read-only")
        << QStringList {program, "program", top + "VERSION", "file"} << "1.8.0.0" << false << "cannot write to";
}

void TestAutoUpdate::installScript()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, offered);
    QFETCH(bool, writable);
    QFETCH(QString, refusal);
    QTemporaryDir work;
    // A folder that even root cannot write to: a file system mounted read-only.
    std::unique_ptr<SmallDisk> disk;
    QString installDir = work.filePath("install");
    if (!writable) {
        disk = std::make_unique<SmallDisk>();
        if (!disk->isMounted())
            QSKIP("a read-only file system can be mounted only as root");
        installDir = disk->path();
    }
    QVERIFY(makeInstallation(installDir));
    if (!writable)
        QVERIFY(
            ::mount(nullptr, QFile::encodeName(installDir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    const QString package = work.filePath("package.tar.gz");
    if (entries.isEmpty()) {
        QFile junk(package);
        QVERIFY(junk.open(QIODevice::WriteOnly)
            && junk.write(QByteArray("an error page, not a package\n").repeated(64)) > 0);
    } else {
        QVERIFY(makePackage(package, entries));
    }
    const QString note = work.filePath("note.txt");
    const QString started = work.filePath("started");
    const QStringList arguments {"--offered", offered, "--installed", "1.7.0.101", "--note", note, package};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STARTED_MARK", started);

    // The check that the program runs before it quits installs nothing, starts nothing and leaves no note.
    QProcess check;
    check.setProcessEnvironment(environment);
    check.start("/bin/bash", QStringList {installDir + "/install-update.sh", "--check"} + arguments);
    QVERIFY(check.waitForFinished(20000));
    QCOMPARE(check.exitCode(), refusal.isEmpty() ? 0 : 1);
    QVERIFY2(check.readAllStandardError().contains(refusal.toUtf8()), qPrintable(refusal));
    QCOMPARE(fileBytes(installDir + "/VERSION"), QByteArray("1.7.0.101\n"));
    QVERIFY(!QFileInfo::exists(note));
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(started));

    QProcess run;
    run.setProcessEnvironment(environment);
    run.start("/bin/bash", QStringList {installDir + "/install-update.sh"} + arguments);
    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitCode(), refusal.isEmpty() ? 0 : 1);
    // Either way a program runs afterwards: the new one, or the installed one again with the note.
    QVERIFY(TestSupport::waitUntil([&] { return QFileInfo::exists(started); }, 10000));
    if (refusal.isEmpty()) {
        QCOMPARE(fileBytes(installDir + "/VERSION"), QByteArray("1.8.0.0\n"));
        QVERIFY(QFileInfo(installDir + "/plugins/a.so").isFile());
        QCOMPARE(fileBytes(started), QByteArray("new\n"));
        QVERIFY(!QFileInfo::exists(note));
    } else {
        QVERIFY2(run.readAllStandardError().contains(refusal.toUtf8()), "a refusal says why");
        QVERIFY2(fileBytes(note).contains(refusal.toUtf8()), fileBytes(note).constData());
        QCOMPARE(fileBytes(started), QByteArray("old\n"));
        QCOMPARE(fileBytes(installDir + "/VERSION"), QByteArray("1.7.0.101\n"));
        QVERIFY(!QFileInfo::exists(work.filePath("escaped")));
        QVERIFY(!QFileInfo::exists(installDir + "/escaped"));
    }
    // No unpacked leftovers.
    QCOMPARE(QDir(installDir).entryList({".update.*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    QCOMPARE(QDir(work.path()).entryList({"note.txt.*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// Whoever controls the version reply can offer any package ever signed: Apply asks the update script
// before the program quits, and the program keeps running, saying why.
void TestAutoUpdate::applyRefusesWhatTheScriptWould_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");
    QTest::newRow("signed older package offered as newer")
        << "99.0.0.0"
        << "PanorellWallpaperScreensaver-1.0.0.0"
        << "The update cannot be installed: the package holds version 1.0.0.0, not the offered 99.0.0.0.";
    QTest::newRow("the offered package") << "1.8.0.0"
                                         << "PanorellWallpaperScreensaver-1.8.0.0"
                                         << "";
}

void TestAutoUpdate::applyRefusesWhatTheScriptWould()
{
    QFETCH(QString, offered);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QTemporaryDir work;
    const QString installDir = work.filePath("install");
    QVERIFY(makeInstallation(installDir));
    AutoUpdate::setUpdateScriptForTesting(installDir + "/install-update.sh");
    const auto restore = qScopeGuard([] { AutoUpdate::setUpdateScriptForTesting(QString()); });
    const QString started = work.filePath("started");
    const ScopedEnvironment mark("STARTED_MARK", started);
    const QString packageFile = work.filePath("package.tar.gz");
    QVERIFY(makePackage(packageFile, {folder + "/PanorellWallpaperScreensaver", "program"}));
    QByteArray package = fileBytes(packageFile);
    // Packages this small are error pages; a real one is larger.
    package.append(QByteArray(AutoUpdate::kMinimumPackageBytes, '\0'));
    AutoUpdate update(nullptr);
    servePackage("/downloads/p.tar.gz", package, sign(package), true, offered);
    QSignalSpy downloaded(&update, &AutoUpdate::UpdateDownloaded);
    check(update);
    update.startDownload();
    QVERIFY(downloaded.wait(10000));
    QCOMPARE(downloaded.first().first().toBool(), true);

    update.LaunchUpdate();
    QCOMPARE(TestSupport::takeQuitRequest(), error.isEmpty());
    QCOMPARE(update.LastErrorString(), error);
    if (error.isEmpty()) {
        // Handed to the script, which installs it and starts the new program.
        QVERIFY(TestSupport::waitUntil([&] { return QFileInfo::exists(started); }, 10000));
        QCOMPARE(fileBytes(started), QByteArray("new\n"));
    } else {
        QCOMPARE(packageFolders(), QStringList());
        QCOMPARE(fileBytes(installDir + "/VERSION"), QByteArray("1.7.0.101\n"));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(started));
    }
    update.stopDownload(0);
}
#endif

PANORELL_TEST_MAIN(TestAutoUpdate)

#include "tst_autoupdate.moc"
