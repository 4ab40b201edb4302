/*
 * Checks how the user record is divided between the settings file, which holds the plain fields,
 * and the credential store, which holds the token. The slots drive the one User object through
 * sign-in, guest sign-in, logout and re-reading, then look at the settings, the raw file and the
 * store directly rather than trusting what User reports. Because that object and both stores are
 * shared, init() empties them before every slot and data row. The case of an unreachable store
 * runs in a child process of this same program, and m_child decides which slots run in which
 * process.
 */
#include "core/credentialstore.h"
#include "core/settings.h"
#include "core/user.h"
#include "support/hermetichome.h"
#include "support/sandboxprogram.h"

#include "buildconfig.h"

#include <QApplication>
#include <QAtomicInt>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

// Its presence in the environment, not its value, marks the child run.
const char kChildVariable[] = "PANORELL_TST_USER_WITHOUT_BUS";

QString appName()
{
    return BuildConfig::applicationName();
}

// Reads the raw bytes, so a token is found under whatever key it was written. A file that cannot
// be opened gives an empty array, in which no token is found either; writeAndReadBack() looks for
// the e-mail first, which rules that out.
QByteArray settingsFileBytes()
{
    QFile file(Settings::settings->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the store itself, past the copy User holds in memory. The found flag tells a missing item
// from one with an empty value.
bool storeHasItem(QString *secret = nullptr)
{
    bool found = false;
    const QString value = CredentialStore::read(appName(), User::kTokenAccount, &found);
    if (secret)
        *secret = value;
    return found;
}

} // namespace

class TestUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshInstallation();
    void writeAndReadBack();
    void earlierVersionsRecordSurvivesAnUpgrade();
    void postGuestLogin_data();
    void postGuestLogin();
    void isGuest_data();
    void isGuest();
    void logoutKeepsNameAndDeletesToken();
    void oldTokenSettingMovesIntoStore();
    void mixPanelIdIsStableAndBraced();
    void tokenReadsWhileAnotherThreadSignsIn();
    void suiteAuthInfoKeepsTokenInStore();
    void startupMovesOldTokenBeforeApplicationExists();
    void unreachableStoreKeepsTokenInMemoryOnly();
    void withoutBus();

private:
    // Set once in initTestCase(). When true, every test slot but withoutBus() skips; when false,
    // withoutBus() does.
    bool m_child = false;
};

void TestUser::initTestCase()
{
    m_child = qEnvironmentVariableIsSet(kChildVariable);
    // The names are set before Settings::initialize(), since a QSettings built without explicit
    // names derives its file from them.
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setApplicationName(appName());
    Settings::initialize();
    // Doubles as a probe of the keyring: remove() is expected to succeed even when there is no
    // item, so false means that the store cannot be reached. The child has no store and leaves
    // this out.
    if (!m_child)
        QVERIFY2(CredentialStore::remove(appName(), User::kTokenAccount),
            "the test keyring of tests/support/hermetic-run is not reachable");
}

void TestUser::init()
{
    Settings::settings->clear();
    Settings::settings->sync();
    if (!m_child)
        QVERIFY(CredentialStore::remove(appName(), User::kTokenAccount));
    // Has to come last. It replaces what the previous slot left in the User object, and before the
    // two removals above it would load the old record and token again.
    User::getDefault()->read();
}

void TestUser::freshInstallation()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    User *user = User::getDefault();
    QVERIFY(user->getEmail().isEmpty());
    QVERIFY(user->getUuid().isEmpty());
    QVERIFY(user->getAuthenticationToken().isEmpty());
    QVERIFY(user->isRemember());
    QVERIFY(!user->isLoggedIn());
    QVERIFY(user->isGuest());

    // Writing an empty record stores the defaults but must create neither a token setting nor an
    // empty item in the store.
    user->write();
    QCOMPARE(Settings::settings->value("remember").toBool(), true);
    QCOMPARE(Settings::settings->value("device_active").toBool(), true);
    QVERIFY(!Settings::settings->contains("authenticationToken"));
    QVERIFY(!storeHasItem());
}

void TestUser::writeAndReadBack()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // A device record that the program never changes must come back exactly as stored.
    Settings::set("device_uuid", "dev-1");
    // The opposite of the default that freshInstallation() sees, so a write that reset the field
    // would show.
    Settings::set("device_active", false);
    Settings::set("device_name", "Studio iMac");
    Settings::set("device_createdAt", "2019-03-01T10:00:00Z");
    Settings::set("device_modifiedAt", "2019-04-01T10:00:00Z");
    User *user = User::getDefault();
    // Loads the device fields into memory; the sign-in below then writes the record with them in
    // it.
    user->read();

    // No write() follows: postLogin() itself has to store the record and the token.
    user->postLogin("Ada", "ada@example.org", "u-42", "tok-secret-42", "https://example.org/ada");
    QVERIFY(user->isLoggedIn());

    QString secret;
    QVERIFY(storeHasItem(&secret));
    QCOMPARE(secret, QString("tok-secret-42"));
    const QByteArray onDisk = settingsFileBytes();
    QVERIFY(onDisk.contains("ada@example.org"));
    QVERIFY2(!onDisk.contains("tok-secret-42"), "the token reached the settings file");

    // Whatever was changed in memory, read() restores the stored record and a new run is not signed in.
    user->setEmail("other@example.org");
    user->setAuthenticationToken("in-memory-only");
    user->setFirstName("Other");
    user->setRemember(false);
    // The setters above changed memory only, so the stored values return, the token from the
    // credential store. Being signed in is not part of the record: isLoggedIn() turns false
    // although id and token are back, while isGuest() stays false because the e-mail is an
    // account's.
    user->read();
    QCOMPARE(user->getFirstName(), QString("Ada"));
    QCOMPARE(user->getEmail(), QString("ada@example.org"));
    QCOMPARE(user->getUuid(), QString("u-42"));
    QCOMPARE(user->getAuthenticationToken(), QString("tok-secret-42"));
    QCOMPARE(user->getAccountUrl(), QString("https://example.org/ada"));
    QVERIFY(user->isRemember());
    QVERIFY(!user->isLoggedIn());
    QVERIFY(!user->isGuest());

    QCOMPARE(Settings::settings->value("device_uuid").toString(), QString("dev-1"));
    QCOMPARE(Settings::settings->value("device_active").toBool(), false);
    QCOMPARE(Settings::settings->value("device_name").toString(), QString("Studio iMac"));
    QCOMPARE(Settings::settings->value("device_createdAt").toString(), QString("2019-03-01T10:00:00Z"));
    QCOMPARE(Settings::settings->value("device_modifiedAt").toString(), QString("2019-04-01T10:00:00Z"));
}

// The names an earlier version stored the record under are on users' disks: the record is read from
// them, and written back to them and to nothing else.
void TestUser::earlierVersionsRecordSurvivesAnUpgrade()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    const QVariantMap stored = {{"first_name", "Ada"}, {"email", "ada@example.org"}, {"uuid", "u-42"},
        {"account_url", "https://example.org/ada"}, {"remember", true}, {"device_uuid", "dev-1"},
        {"device_active", false}, {"device_name", "Studio iMac"}, {"device_createdAt", "2019-03-01T10:00:00Z"},
        {"device_modifiedAt", "2019-04-01T10:00:00Z"}};
    // Uses the literal key names through QSettings, so the test fails if User starts to read or
    // write the record under other names.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        Settings::settings->setValue(it.key(), it.value());
    Settings::settings->sync();
    User *user = User::getDefault();
    user->read();
    QCOMPARE(user->getFirstName(), QString("Ada"));
    QCOMPARE(user->getEmail(), QString("ada@example.org"));
    QCOMPARE(user->getUuid(), QString("u-42"));
    QCOMPARE(user->getAccountUrl(), QString("https://example.org/ada"));
    QVERIFY(user->isRemember());

    user->write();
    QStringList keys = Settings::settings->allKeys();
    keys.removeAll("kFirstTime");
    // Compared as sets because the order of keys does not matter. Equality catches a lost key as
    // well as an added one, such as an empty authenticationToken. kFirstTime is taken out first as
    // it does not belong to the record.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), QSet<QString>(stored.keyBegin(), stored.keyEnd()));
    // Compared as text because a settings file may give a boolean back as the string "true" or
    // "false".
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QCOMPARE(Settings::settings->value(it.key()).toString(), it.value().toString());
}

void TestUser::postGuestLogin_data()
{
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("becomesGuest");

    // An empty storedEmail means that no account signs in before the guest does.
    QTest::newRow("nobody known") << QString() << false << true;
    QTest::newRow("stored e-mail kept") << "ada@example.org" << false << false;
    QTest::newRow("forced over stored e-mail") << "ada@example.org" << true << true;
}

void TestUser::postGuestLogin()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    QFETCH(QString, storedEmail);
    QFETCH(bool, force);
    QFETCH(bool, becomesGuest);

    User *user = User::getDefault();
    if (!storedEmail.isEmpty())
        user->postLogin("Ada", storedEmail, "u-42", "tok-42", "https://example.org/ada");
    // Set to false so that the guest sign-in, which turns it on, leaves a visible trace. In the
    // row where the stored e-mail is kept it must still be false afterwards.
    user->setRemember(false);
    user->write();

    user->postGuestLogin(force);

    const QString expectedEmail = becomesGuest ? User::guestEmail() : storedEmail;
    QCOMPARE(user->getEmail(), expectedEmail);
    QCOMPARE(user->isRemember(), becomesGuest);
    // postGuestLogin() has to save the change itself; the test does not call write() after it.
    QCOMPARE(Settings::settings->value("email").toString(), expectedEmail);
    QCOMPARE(Settings::settings->value("remember").toBool(), becomesGuest);
    // The guest sign-in leaves the stored account's id and token where they were.
    QCOMPARE(user->getUuid(), storedEmail.isEmpty() ? QString() : QString("u-42"));
    QCOMPARE(user->getAuthenticationToken(), storedEmail.isEmpty() ? QString() : QString("tok-42"));
    QCOMPARE(storeHasItem(), !storedEmail.isEmpty());
}

void TestUser::isGuest_data()
{
    QTest::addColumn<QString>("guestSetting");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("guest");

    const QString builtIn = QString::fromUtf8(BuildConfig::kGuestEmail);
    QTest::newRow("empty") << QString() << QString() << true;
    QTest::newRow("installation guest") << QString() << builtIn << true;
    // The comparison is exact: neither letter case nor surrounding blanks are evened out.
    QTest::newRow("letter case differs") << QString() << builtIn.toUpper() << false;
    QTest::newRow("trailing blank") << QString() << builtIn + " " << false;
    QTest::newRow("signed-in account") << QString() << "ada@example.org" << false;
    QTest::newRow("guest from the setting") << "visitor@example.org"
                                            << "visitor@example.org" << true;
    // The setting replaces the built-in address instead of adding to it, so the built-in one now
    // counts as an ordinary account.
    QTest::newRow("built-in after the setting changed") << "visitor@example.org" << builtIn << false;
}

void TestUser::isGuest()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    QFETCH(QString, guestSetting);
    QFETCH(QString, email);
    QFETCH(bool, guest);

    // Left unset for the other rows, where init() has already cleared any earlier value.
    if (!guestSetting.isEmpty())
        Settings::set("kGuestEmail", guestSetting);
    User::getDefault()->setEmail(email);
    QCOMPARE(User::getDefault()->isGuest(), guest);
}

void TestUser::logoutKeepsNameAndDeletesToken()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    User *user = User::getDefault();
    user->postLogin("Ada", "ada@example.org", "u-42", "tok-42", "https://example.org/ada");
    // Turned on so that the false after logout() is known to come from logout().
    user->setRemember(true);
    QVERIFY(storeHasItem());

    user->logout();

    QVERIFY(!user->isLoggedIn());
    // The e-mail becomes the guest address and is not left empty. Unlike postGuestLogin(),
    // logout() also clears the id, the token and the account URL.
    QCOMPARE(user->getEmail(), User::guestEmail());
    QVERIFY(user->getUuid().isEmpty());
    QVERIFY(user->getAuthenticationToken().isEmpty());
    QVERIFY(user->getAccountUrl().isEmpty());
    QVERIFY(!user->isRemember());
    QCOMPARE(user->getFirstName(), QString("Ada"));
    QVERIFY2(!storeHasItem(), "logout left the token in the credential store");

    // Reading again shows that logout() stored the new state and did not only change memory.
    user->read();
    QCOMPARE(user->getEmail(), User::guestEmail());
    QVERIFY(user->getAuthenticationToken().isEmpty());
    QVERIFY(!user->isRemember());
    QCOMPARE(user->getFirstName(), QString("Ada"));
}

void TestUser::oldTokenSettingMovesIntoStore()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // An item already in the store must lose against the token from the settings, which the move
    // writes over it.
    QVERIFY(CredentialStore::write(appName(), User::kTokenAccount, "older-item"));
    Settings::set("email", "ada@example.org");
    Settings::set("authenticationToken", "tok-from-settings");

    User *user = User::getDefault();
    user->read();
    QCOMPARE(user->getAuthenticationToken(), QString("tok-from-settings"));
    QString secret;
    QVERIFY(storeHasItem(&secret));
    QCOMPARE(secret, QString("tok-from-settings"));
    // The key stays with an empty value instead of being removed. The empty value must not count
    // as a token, or the next read() would overwrite the item in the store.
    QVERIFY(Settings::settings->contains("authenticationToken"));
    QCOMPARE(Settings::settings->value("authenticationToken").toString(), QString());
    QVERIFY(!settingsFileBytes().contains("tok-from-settings"));

    // Empties the copy in memory, so the token read next can only come from the store.
    user->setAuthenticationToken(QString());
    user->read();
    QCOMPARE(user->getAuthenticationToken(), QString("tok-from-settings"));
}

void TestUser::mixPanelIdIsStableAndBraced()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    const QString first = User::getDefault()->getMixPanelId();
    // The form QUuid::toString() gives: lower-case hex digits in groups of 8-4-4-4-12, with
    // braces.
    QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                 .match(first)
                 .hasMatch(),
        qPrintable(first));
    QCOMPARE(User::getDefault()->getMixPanelId(), first);
    QCOMPARE(Settings::settings->value("mixpanelId").toString(), first);

    // Another installation gets an id of its own.
    Settings::settings->clear();
    // Also shows that the id is not cached in memory: once the setting is gone, a new one is made.
    QVERIFY(User::getDefault()->getMixPanelId() != first);
}

void TestUser::tokenReadsWhileAnotherThreadSignsIn()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // The download worker reads the token for every request while the GUI thread signs in and out.
    const QString a = QString("token-a-").repeated(8);
    // Both tokens are 64 characters long and differ in every eighth-character group, so a value
    // mixed from the two would equal neither.
    const QString b = QString("token-b-").repeated(8);
    User *user = User::getDefault();
    user->setAuthenticationToken(a);
    QAtomicInt stop(0);
    QAtomicInt torn(0);
    std::vector<QThread *> readers;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures locals by reference, so the threads have to end before this function
        // returns.
        readers.push_back(QThread::create([&] {
            while (!stop.loadAcquire()) {
                const QString token = User::getDefault()->getAuthenticationToken();
                // A reader may see either token or none, depending on timing; anything else counts
                // as torn.
                if (token != a && token != b && !token.isEmpty())
                    torn.ref();
            }
        }));
        readers.back()->start();
    }
    for (int i = 0; i < 200; ++i) {
        // Odd rounds set a, even rounds b. Rounds 0, 50, 100 and 150 also go through postLogin(),
        // which stores the record while the readers keep running.
        user->setAuthenticationToken(i % 2 ? a : b);
        if (i % 50 == 0)
            user->postLogin("Ada", "ada@example.org", "u-42", b, QString());
    }
    stop.storeRelease(1);
    for (QThread *thread : readers) {
        // A QThread must not be deleted while it runs, so the wait has to succeed first.
        // QThread::create() leaves the deletion to the caller.
        QVERIFY(thread->wait(10000));
        delete thread;
    }
    QCOMPARE(torn.loadAcquire(), 0);
}

void TestUser::suiteAuthInfoKeepsTokenInStore()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // The display name without its blanks serves both as application name of the shared settings
    // and as service name in the credential store.
    const QString suite = QString::fromUtf8(BuildConfig::kDisplayName).remove(' ');
    AppSuite::saveAuthInfo("ada@example.org", "suite-token-9", "device-3");
    QSettings store(QString::fromUtf8(BuildConfig::kOrganizationName), suite);
    QCOMPARE(store.value("kEmail").toString(), QString("ada@example.org"));
    QCOMPARE(store.value("kDevice").toString(), QString("device-3"));
    QFile file(store.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("suite-token-9"));
    QCOMPARE(CredentialStore::read(suite, "kAuthToken"), QString("suite-token-9"));
    // A different item from the program's own token.
    QVERIFY(!storeHasItem());
    // init() removes the program's own item only, so this one has to be cleaned up here.
    QVERIFY(CredentialStore::remove(suite, "kAuthToken"));
}

void TestUser::startupMovesOldTokenBeforeApplicationExists()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // The real program reads the record before its application object exists; the move of an old
    // token must already reach the credential store then (the program shares this test's keyring).
    SandboxProgram program;
    // These settings belong to the sandboxed program and must be in place before start(), since
    // the record is read during start-up.
    program.setSetting("email", "ada@example.org");
    program.setSetting("uuid", "u-42");
    program.setSetting("authenticationToken", "tok-of-an-old-version");
    QVERIFY(program.start());
    // Running means start-up is past the record's read; how the program then ends is not this test's.
    QVERIFY(program.waitUntilRunning());
    program.quit();

    QString secret;
    // Looks in the keyring from this process, so the token must have left the other program's
    // memory.
    QVERIFY(storeHasItem(&secret));
    QCOMPARE(secret, QString("tok-of-an-old-version"));
    QCOMPARE(program.setting("authenticationToken").toString(), QString());
    QFile settingsFile(program.settingsPath());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QVERIFY(!settingsFile.readAll().contains("tok-of-an-old-version"));
}

void TestUser::unreachableStoreKeepsTokenInMemoryOnly()
{
    if (m_child)
        QSKIP("runs in the test's own process only");
    // libsecret keeps its bus connection for the life of the process, so the unreachable store is
    // exercised in a child run of this program whose session bus does not exist.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    // The path lies in a new, empty folder, so there is no socket to connect to.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
    // Closes another way to a bus: D-Bus autolaunch finds one through the X display.
    env.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument limits the child to one slot; initTestCase() and init() still run there, which
    // is why they check m_child.
    child.start(QCoreApplication::applicationFilePath(), {"withoutBus"});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skipped slot also ends with exit code 0, so the PASS line is needed as proof that
    // withoutBus() really ran.
    QVERIFY2(output.contains("PASS   : TestUser::withoutBus()"), output.constData());
}

void TestUser::withoutBus()
{
    if (!m_child)
        QSKIP("runs in a child process without a session bus");
    QVERIFY(!CredentialStore::write(appName(), User::kTokenAccount, "x"));
    // Starts as true, so false afterwards shows that read() set it.
    bool found = true;
    QVERIFY(CredentialStore::read(appName(), User::kTokenAccount, &found).isEmpty());
    QVERIFY(!found);

    User *user = User::getDefault();
    // The sign-in goes ahead without the store: the token is kept in memory, the other fields
    // reach the settings, and the token must not fall back to the file.
    user->postLogin("Ada", "ada@example.org", "u-42", "tok-without-store", QString());
    QCOMPARE(user->getAuthenticationToken(), QString("tok-without-store"));
    QCOMPARE(Settings::settings->value("email").toString(), QString("ada@example.org"));
    QVERIFY(!settingsFileBytes().contains("tok-without-store"));

    // An old token is still taken off the disk; it lives in memory for this run.
    Settings::set("authenticationToken", "old-without-store");
    user->read();
    QCOMPARE(user->getAuthenticationToken(), QString("old-without-store"));
    QCOMPARE(Settings::settings->value("authenticationToken").toString(), QString());
    QVERIFY(!settingsFileBytes().contains("old-without-store"));

    // The next run finds no token: the record reads as having no stored sign-in.
    user->read();
    // The settings value is already blank and the store cannot be reached, so this second read()
    // replaces the token in memory with an empty one.
    QVERIFY(user->getAuthenticationToken().isEmpty());
}

PANORELL_TEST_MAIN(TestUser)
#include "tst_user.moc"
