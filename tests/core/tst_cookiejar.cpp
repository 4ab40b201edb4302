/*
 * Checks the cookie jar's storage, policies, host exceptions, domain rules and size limits by
 * driving a real CookieJar against a file in the test's own home folder. Helpers build cookies and
 * write the cookie file byte by byte, so a test can hand the jar damaged or foreign contents.
 * Reading back goes through a separate QSettings on the same file, so what was stored is judged
 * apart from the jar's memory. Many tests let a jar go out of scope to stand for the program
 * quitting, since that is when pending changes are written. The file, the cookie settings and the
 * private browsing switch are shared state, put back before each test, and the stream operators
 * for the cookie list must be registered first.
 */
#include "app/startup.h"
#include "core/cookiejar.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace {
// The host must agree with the domain that validEntry() writes, or cookies read from a prepared
// file would not be returned for this address.
const QUrl kSite("http://site.test/");

// A negative count gives a moment in the past, which the tests use for expired cookies.
QDateTime inDays(int days)
{
    // Cookies are stored with whole seconds.
    QDateTime when = QDateTime::currentDateTime().addDays(days);
    // Drops the fraction, so 12:00:00.734 becomes 12:00:00.000. An expiry read back from the file
    // can then be compared for equality with the one that was set.
    return when.addMSecs(-when.time().msec());
}

// Without an expiry the date is null, which makes a session cookie. Domain and path stay empty, so
// they come from the address the cookie is set for.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QDateTime &expiry = QDateTime())
{
    QNetworkCookie made(name, value);
    made.setExpirationDate(expiry);
    return made;
}

// Keeps the order of the list, so comparisons against an expected list check the order of the
// cookies as well as their presence.
QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &c : cookies)
        result << QString::fromLatin1(c.name());
    return result;
}

// The stored list as the jar writes it: version, count, then each cookie's raw form.
QByteArray cookieStream(quint32 version, quint32 count, const QList<QByteArray> &entries)
{
    // QDataStream writes the numbers as four bytes, high byte first, and puts a four-byte length
    // before each entry. The count is taken from the caller and not from the entries, so a test
    // can make the two disagree.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << version << count;
    for (const QByteArray &entry : entries)
        out << entry;
    return bytes;
}

// The "cookies" line of the INI file for a stored list, as the settings format spells a variant of
// the type "QList<QNetworkCookie>"; every byte is escaped, which the format reads back unchanged.
QByteArray cookiesLine(const QByteArray &stream)
{
    QByteArray variant;
    QDataStream out(&variant, QIODevice::WriteOnly);
    // The settings store writes variants in the stream form of Qt 4.0: the legacy user-type marker
    // 127 and the type name, then the value.
    out << quint32(127) << QByteArray("QList<QNetworkCookie>\0", 22);
    // Appended as raw bytes: streaming it through `out` would put a length before it, and the
    // reader would take that length for the version.
    variant.append(stream);
    QByteArray line = "cookies=\"@Variant(";
    for (char byte : variant)
        line += "\\x" + QByteArray::number(uchar(byte), 16);
    // The hex digits are not padded, so the marker 127 reads \x0\x0\x0\x7f. That is unambiguous
    // because a backslash or the closing quote follows each byte. The cast to uchar keeps bytes
    // from 0x80 up from being printed as negative numbers.
    return line + ")\"\n";
}

// The domain has no leading dot, so the cookie belongs to that host alone. With `days` at -1 the
// entry is well formed but already expired.
QByteArray validEntry(const QByteArray &name, int days = 30)
{
    QNetworkCookie c = cookie(name, "v", inDays(days));
    c.setDomain("site.test");
    c.setPath("/");
    return c.toRawForm(QNetworkCookie::Full);
}

// The text replaces the whole file. A failed QVERIFY returns from this helper only; the calling
// test goes on to its next line, though it is marked as failed.
void writeCookieFile(const QByteArray &text)
{
    QDir().mkpath(FileLocations::cookieFolder());
    QFile file(CookieJar::cookieFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A missing file or a value of another type gives an empty list, so tests that expect no cookies
// also check that the file exists.
QList<QNetworkCookie> savedCookies()
{
    QSettings file(CookieJar::cookieFile(), QSettings::IniFormat);
    return qvariant_cast<QList<QNetworkCookie>>(file.value("cookies"));
}

// Writes the policy names as plain text, which lets tests store names that match no policy. Must
// be called before the jar under test is made.
void setPolicies(const QString &accept, const QString &keep)
{
    Settings::set("cookies/acceptCookies", accept);
    Settings::set("cookies/keepCookiesUntil", keep);
}
} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row.
class TestCookieJar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cookiesAndExceptionsSurviveANewJar();
    void fileIsReadAtFirstUseNotAtConstruction();
    void damagedCookieFile_data();
    void damagedCookieFile();
    void policiesFromSettings_data();
    void policiesFromSettings();
    void keepPolicyShapesExpiry_data();
    void keepPolicyShapesExpiry();
    void keepUntilExitDropsStoredCookies();
    void privateBrowsingSendsAndStoresNothing();
    void hostExceptions_data();
    void hostExceptions();
    void cookieRefusedByDomainRules_data();
    void cookieRefusedByDomainRules();
    void whatIsWrittenAtQuit_data();
    void whatIsWrittenAtQuit();
    void expiredCookiesArePurgedAtSave();
    void clearOfAnUnreadJarClearsTheFile();
    void unwritableCookieFolderKeepsCookiesInMemory();
    void webPageCookiesOutliveARestart();
    void resetRemovesTheFileForGood();
    void jarIsBounded();
    void cookieFloodPageIsBounded();
};

void TestCookieJar::initTestCase()
{
    initializeQt();
    Settings::initialize();
    // QSettings can store and read a variant of this type only with its stream operators
    // registered, and under the same type name that cookiesLine() writes.
    qRegisterMetaTypeStreamOperators<QList<QNetworkCookie>>("QList<QNetworkCookie>");
    // Stops the run before any test deletes or writes a cookie file outside the temporary home.
    QVERIFY(FileLocations::cookieFolder().startsWith(HermeticHome::instance()->path()));
}

// Runs before every test function and every data row. The private browsing switch is global to the
// process, so it is turned off here in case a test stopped at a failed check while it was on.
void TestCookieJar::init()
{
    QFile::remove(CookieJar::cookieFile());
    Settings::remove("cookies");
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, false);
}

void TestCookieJar::cookiesAndExceptionsSurviveANewJar()
{
    const QDateTime expiry = inDays(30);
    {
        // The jar lives in its own block because its destruction writes the file and the settings
        // that the rest of the test reads.
        CookieJar jar;
        QVERIFY(jar.setCookiesFromUrl({cookie("kept", "1", expiry), cookie("session", "2")}, kSite));
        jar.setBlockedCookies({"z.test", "b.test"});
        jar.setAllowedCookies({"y.test", "a.test"});
        jar.setAllowForSessionCookies({"x.test", "c.test"});
        jar.setAcceptPolicy(CookieJar::AcceptAlways);
        jar.setKeepPolicy(CookieJar::KeepUntilTimeLimit);
        QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"kept", "session"}));
    }

    // The session cookie was sent back while the jar lived but is not in the file.
    QCOMPARE(names(savedCookies()), QStringList({"kept"}));
    QSettings file(CookieJar::cookieFile(), QSettings::IniFormat);
    // The host lists were given out of order and are stored sorted. They lie in the cookie file
    // itself, while the two policies go to the application's settings.
    QCOMPARE(file.value("Exceptions/block").toStringList(), QStringList({"b.test", "z.test"}));
    QSettings settings;
    QCOMPARE(settings.value("cookies/acceptCookies").toString(), QString("AcceptAlways"));
    QCOMPARE(settings.value("cookies/keepCookiesUntil").toString(), QString("KeepUntilTimeLimit"));

    CookieJar jar;
    QSignalSpy changed(&jar, &CookieJar::cookiesChanged);
    const QList<QNetworkCookie> back = jar.cookiesForUrl(kSite);
    // The one notice comes from reading the file at this first use.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(names(back), QStringList({"kept"}));
    QCOMPARE(back.first().value(), QByteArray("1"));
    QCOMPARE(back.first().domain(), QString("site.test"));
    // Holds only because inDays() gives whole seconds.
    QCOMPARE(back.first().expirationDate(), expiry);
    QCOMPARE(jar.blockedCookies(), QStringList({"b.test", "z.test"}));
    QCOMPARE(jar.allowedCookies(), QStringList({"a.test", "y.test"}));
    QCOMPARE(jar.allowForSessionCookies(), QStringList({"c.test", "x.test"}));
    QCOMPARE(jar.acceptPolicy(), CookieJar::AcceptAlways);
    QCOMPARE(jar.keepPolicy(), CookieJar::KeepUntilTimeLimit);
}

void TestCookieJar::fileIsReadAtFirstUseNotAtConstruction()
{
    // The order matters: the file does not exist yet when the jar is made, so a jar that read it
    // in its constructor would return nothing.
    CookieJar jar;
    writeCookieFile(cookiesLine(cookieStream(23, 1, {validEntry("late")})));
    QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"late"}));
}

void TestCookieJar::damagedCookieFile_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QStringList>("expectedCookies");
    QTest::addColumn<QStringList>("expectedBlocked");
    QTest::addColumn<QString>("expectedWarning");

    // The list is out of order on purpose and is expected back sorted. The exceptions follow the
    // cookies line because a section header would otherwise take that line into its group.
    const QByteArray exceptions = "[Exceptions]\nblock=b.test, a.test\n";
    const QStringList blocked {"a.test", "b.test"};

    QTest::newRow("no file") << QByteArray() << QStringList() << QStringList() << QString();
    // A foreign version number costs the cookies but not the host exceptions, which are separate
    // keys in the file.
    QTest::newRow("another version") << cookiesLine(cookieStream(22, 1, {validEntry("one")})) + exceptions
                                     << QStringList() << blocked << QString();
    // The count claims 4294967295 entries and two follow. Both must come back, so reading has to
    // end with the data and not with the count.
    QTest::newRow("count beyond the data")
        << cookiesLine(cookieStream(23, 0xffffffff, {validEntry("one"), validEntry("two")})) + exceptions
        << QStringList({"one", "two"}) << blocked << QString();
    QByteArray cutEntry = cookieStream(23, 2, {validEntry("one")});
    // The last entry announces 0x64, that is 100 bytes, and only three follow. The literal is
    // split because "\x64abc" would be read as one long hex number, and the size 7 is given
    // because the text starts with null bytes.
    cutEntry += QByteArray("\0\0\0\x64"
                           "abc",
        7);
    QTest::newRow("entry cut short") << cookiesLine(cutEntry) + exceptions << QStringList({"one"}) << blocked
                                     << QString();
    // The text without an equals sign is no cookie. It is skipped with a warning that gives its
    // length, seven bytes, and the entry after it is still read.
    QTest::newRow("unparsable entry") << cookiesLine(
                                             cookieStream(23, 3, {validEntry("one"), "novalue", validEntry("two")}))
            + exceptions << QStringList({"one", "two"})
                                      << blocked << QString("CookieJar: Unable to parse a saved cookie of 7 bytes");
    // A line break separates cookies in the raw form, so one entry can yield two, and both are
    // kept although the count says one.
    QTest::newRow("entry holding two cookies")
        << cookiesLine(cookieStream(23, 1, {validEntry("one") + "\n" + validEntry("two")})) + exceptions
        << QStringList({"one", "two"}) << blocked << QString();
    QTest::newRow("not a cookie list") << "cookies=plain text\n" + exceptions << QStringList() << blocked << QString();
    // The length is given because the data begins with a null byte, which would otherwise end the
    // text at once.
    QTest::newRow("not an INI file") << QByteArray("\x00\xff\xfe[[[=\n\x01", 9) << QStringList() << QStringList()
                                     << QString();
}

void TestCookieJar::damagedCookieFile()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QStringList, expectedCookies);
    QFETCH(QStringList, expectedBlocked);
    QFETCH(QString, expectedWarning);

    // The row without text leaves the file absent instead of writing an empty one.
    if (!fileText.isEmpty())
        writeCookieFile(fileText);
    // The expected message must be announced before the jar reads the file. QtTest also fails the
    // test if the message never comes.
    if (!expectedWarning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, expectedWarning.toUtf8());

    CookieJar jar;
    // This first use reads the file, so the damage is met here and not when the jar is made.
    QCOMPARE(names(jar.cookiesForUrl(kSite)), expectedCookies);
    QCOMPARE(jar.blockedCookies(), expectedBlocked);
    QVERIFY(jar.allowedCookies().isEmpty());
}

void TestCookieJar::policiesFromSettings_data()
{
    QTest::addColumn<QString>("acceptName");
    QTest::addColumn<QString>("keepName");
    QTest::addColumn<CookieJar::AcceptPolicy>("accept");
    QTest::addColumn<CookieJar::KeepPolicy>("keep");

    // The null names leave both settings unwritten, which shows the defaults that the rows with
    // unusable names must fall back to.
    QTest::newRow("unset") << QString() << QString() << CookieJar::AcceptOnlyFromSitesNavigatedTo
                           << CookieJar::KeepUntilExpire;
    QTest::newRow("named") << "AcceptNever"
                           << "KeepUntilTimeLimit" << CookieJar::AcceptNever << CookieJar::KeepUntilTimeLimit;
    QTest::newRow("names of nothing") << "Sometimes"
                                      << "Forever" << CookieJar::AcceptOnlyFromSitesNavigatedTo
                                      << CookieJar::KeepUntilExpire;
    // Names are matched by exact case.
    QTest::newRow("wrong case") << "acceptalways"
                                << "keepuntilexit" << CookieJar::AcceptOnlyFromSitesNavigatedTo
                                << CookieJar::KeepUntilExpire;
    // A number is not converted to the policy with that value; it counts as an unknown name.
    QTest::newRow("numbers") << "0"
                             << "2" << CookieJar::AcceptOnlyFromSitesNavigatedTo << CookieJar::KeepUntilExpire;
}

void TestCookieJar::policiesFromSettings()
{
    QFETCH(QString, acceptName);
    QFETCH(QString, keepName);
    QFETCH(CookieJar::AcceptPolicy, accept);
    QFETCH(CookieJar::KeepPolicy, keep);

    // Null, not merely empty, marks the row whose settings are left unset.
    if (!acceptName.isNull())
        setPolicies(acceptName, keepName);

    CookieJar jar;
    QCOMPARE(jar.acceptPolicy(), accept);
    QCOMPARE(jar.keepPolicy(), keep);
}

void TestCookieJar::keepPolicyShapesExpiry_data()
{
    QTest::addColumn<CookieJar::KeepPolicy>("keep");
    QTest::addColumn<int>("expiresInDays");
    QTest::addColumn<int>("storedDays");

    // 0 days stands for a session cookie.
    QTest::newRow("time limit, a year") << CookieJar::KeepUntilTimeLimit << 365 << 90;
    // The limit is 90 days and only shortens: 365 days become 90, while 10 stay 10.
    QTest::newRow("time limit, ten days") << CookieJar::KeepUntilTimeLimit << 10 << 10;
    // A session cookie stays one and is not given the limit as its expiry.
    QTest::newRow("time limit, session") << CookieJar::KeepUntilTimeLimit << 0 << 0;
    QTest::newRow("until expiry, a year") << CookieJar::KeepUntilExpire << 365 << 365;
}

void TestCookieJar::keepPolicyShapesExpiry()
{
    QFETCH(CookieJar::KeepPolicy, keep);
    QFETCH(int, expiresInDays);
    QFETCH(int, storedDays);

    CookieJar jar;
    jar.setKeepPolicy(keep);
    // The jar reads the clock itself, so the moments before and after the call bracket the time it
    // may have used.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(jar.setCookiesFromUrl({cookie("c", "1", expiresInDays ? inDays(expiresInDays) : QDateTime())}, kSite));
    const QDateTime after = QDateTime::currentDateTime();

    const QList<QNetworkCookie> stored = jar.cookiesForUrl(kSite);
    QCOMPARE(stored.size(), 1);
    if (storedDays == 0) {
        QVERIFY(stored.first().isSessionCookie());
    } else {
        const QDateTime expiry = stored.first().expirationDate();
        // The second of slack covers the fraction that inDays() drops: set at 12:00:00.700, a
        // ten-day cookie expires at 12:00:00.000, slightly before `before` plus ten days.
        QVERIFY2(expiry >= before.addDays(storedDays).addSecs(-1) && expiry <= after.addDays(storedDays),
            qPrintable(expiry.toString(Qt::ISODate)));
    }
}

// The policy is stored before the jar is made, so it already applies when the file with last run's
// cookie is read.
void TestCookieJar::keepUntilExitDropsStoredCookies()
{
    writeCookieFile(cookiesLine(cookieStream(23, 1, {validEntry("lastRun")})));
    setPolicies("AcceptOnlyFromSitesNavigatedTo", "KeepUntilExit");
    {
        CookieJar jar;
        QVERIFY(jar.cookiesForUrl(kSite).isEmpty());
        // The cookie has a lasting expiry, yet under this policy it is kept for the run only and
        // must not reach the file.
        QVERIFY(jar.setCookiesFromUrl({cookie("thisRun", "1", inDays(30))}, kSite));
        QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"thisRun"}));
    }
    // Makes sure the empty list below comes from an existing file and not from a missing one.
    QVERIFY(QFile::exists(CookieJar::cookieFile()));
    QVERIFY(savedCookies().isEmpty());
}

void TestCookieJar::privateBrowsingSendsAndStoresNothing()
{
    writeCookieFile(cookiesLine(cookieStream(23, 1, {validEntry("stored")})));
    CookieJar jar;
    QSignalSpy changed(&jar, &CookieJar::cookiesChanged);

    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, true);
    // The jar still reads its file here, as the single notice below shows, but hands out nothing.
    QVERIFY(jar.cookiesForUrl(kSite).isEmpty());
    QVERIFY(!jar.setCookiesFromUrl({cookie("private", "1", inDays(30))}, kSite));
    QCOMPARE(changed.count(), 1); // the load only

    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, false);
    // The same jar serves the stored cookie again once the switch is off. The private one is
    // absent, so it was refused and not just hidden.
    QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"stored"}));
}

void TestCookieJar::hostExceptions_data()
{
    QTest::addColumn<CookieJar::AcceptPolicy>("policy");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("allowedForSession");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");

    // The lists are given out of order: the lookup must still find the host.
    const QStringList others {"zz.test", "aa.test"};
    // The rows show two regimes. Under AcceptNever the two allow lists open a host and the blocked
    // list has no say; under the other policies the blocked list closes a host and the allow lists
    // change nothing.
    const QStringList none;
    const auto always = CookieJar::AcceptAlways;
    const auto navigated = CookieJar::AcceptOnlyFromSitesNavigatedTo;
    const auto never = CookieJar::AcceptNever;

    QTest::newRow("always, no lists") << always << none << none << none << "site.test" << true;
    QTest::newRow("always, blocked") << always << others + QStringList("site.test") << none << none << "site.test"
                                     << false;
    QTest::newRow("navigated, blocked") << navigated << QStringList("site.test") + others << none << none << "site.test"
                                        << false;
    // Blocked wins here even though the host is on both allow lists; the last row has the opposite
    // outcome under AcceptNever.
    QTest::newRow("navigated, blocked and allowed") << navigated << QStringList("site.test") << QStringList("site.test")
                                                    << QStringList("site.test") << "site.test" << false;
    QTest::newRow("navigated, parent blocked")
        << navigated << QStringList("site.test") << none << none << "www.site.test" << true;
    QTest::newRow("navigated, sub-domain blocked")
        << navigated << QStringList("www.site.test") << none << none << "site.test" << true;
    // Being absent from the allow lists does not refuse a host under this policy.
    QTest::newRow("navigated, allowed only elsewhere") << navigated << others << others << none << "site.test" << true;
    QTest::newRow("never, no lists") << never << none << none << none << "site.test" << false;
    QTest::newRow("never, allowed") << never << none << others + QStringList("site.test") << none << "site.test"
                                    << true;
    QTest::newRow("never, allowed for session")
        << never << none << none << QStringList("site.test") + others << "site.test" << true;
    QTest::newRow("never, parent allowed")
        << never << none << QStringList("site.test") << none << "www.site.test" << false;
    QTest::newRow("never, allowed and blocked")
        << never << QStringList("site.test") << QStringList("site.test") << none << "site.test" << true;
}

void TestCookieJar::hostExceptions()
{
    QFETCH(CookieJar::AcceptPolicy, policy);
    QFETCH(QStringList, blocked);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, allowedForSession);
    QFETCH(QString, host);
    QFETCH(bool, accepted);

    CookieJar jar;
    jar.setAcceptPolicy(policy);
    jar.setBlockedCookies(blocked);
    jar.setAllowedCookies(allowed);
    jar.setAllowForSessionCookies(allowedForSession);
    // Made after the setters, so notices they may send are not counted.
    QSignalSpy changed(&jar, &CookieJar::cookiesChanged);

    const QUrl url("http://" + host + "/");
    QCOMPARE(jar.setCookiesFromUrl({cookie("c", "1", inDays(30))}, url), accepted);
    QCOMPARE(jar.cookiesForUrl(url).size(), accepted ? 1 : 0);
    // One accepted cookie gives exactly one notice, and a refused one gives none.
    QCOMPARE(changed.count(), accepted ? 1 : 0);
}

void TestCookieJar::cookieRefusedByDomainRules_data()
{
    QTest::addColumn<CookieJar::AcceptPolicy>("policy");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("kept");

    // Each policy gets the same six rows, 18 in all, to show that the domain rules do not depend
    // on it.
    const QList<QPair<const char *, CookieJar::AcceptPolicy>> policies = {{"always", CookieJar::AcceptAlways},
        {"navigated", CookieJar::AcceptOnlyFromSitesNavigatedTo}, {"never, page allowed", CookieJar::AcceptNever}};
    for (const auto &policy : policies) {
        // The lambda returns the row by reference so that the remaining columns can be streamed
        // into it by the caller.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", policy.first, name) << policy.second;
        };
        row("another site's domain") << "evil.example"
                                     << ".bank.example" << false;
        row("a sibling's domain") << "site.test"
                                  << ".other.test" << false;
        // A page may set cookies for its parent but not for a host below it: site.test does not
        // end in .sub.site.test.
        row("a sub-domain of the page") << "site.test"
                                        << ".sub.site.test" << false;
        // The page's host does end in .co.uk, so suffix matching alone would let this through. It
        // is refused because unrelated sites share that suffix.
        row("a public suffix") << "www.site.co.uk"
                               << ".co.uk" << false;
        row("the page's parent domain") << "www.site.test"
                                        << ".site.test" << true;
        // An empty domain means the cookie is for the page's host alone.
        row("the page's own host") << "site.test"
                                   << "" << true;
    }
}

// Whatever the policy, a page sets cookies only for domains its host domain-matches, and one cookie sent
// twice is kept once.
void TestCookieJar::cookieRefusedByDomainRules()
{
    QFETCH(CookieJar::AcceptPolicy, policy);
    QFETCH(QString, page);
    QFETCH(QString, domain);
    QFETCH(bool, kept);

    CookieJar jar;
    jar.setAcceptPolicy(policy);
    // Under AcceptNever this opens the page's host, so a refusal in that case comes from the
    // domain and not from the policy. Under the other policies it has no effect.
    jar.setAllowedCookies({page});
    QNetworkCookie sent = cookie("c", "1", inDays(30));
    sent.setDomain(domain);
    const QUrl url("http://" + page + "/");
    // The duplicate arrives both within one list and in a later call; neither may add a second
    // copy.
    jar.setCookiesFromUrl({sent, sent}, url);
    jar.setCookiesFromUrl({sent}, url);

    // Strips the leading dot to get a host that can be asked for: ".site.test" gives site.test,
    // while an empty domain gives the page itself.
    const QString target = domain.isEmpty() ? page : domain.mid(1);
    QCOMPARE(jar.cookiesForUrl(QUrl("http://" + target + "/")).size(), kept ? 1 : 0);
    QCOMPARE(jar.cookiesForUrl(url).size(), kept ? 1 : 0);
}

void TestCookieJar::whatIsWrittenAtQuit_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("written");

    QTest::newRow("never used") << "none" << false;
    QTest::newRow("only read") << "read" << false;
    // These two rows set the value that is already the default after init(), which does not count
    // as a change.
    QTest::newRow("same accept policy") << "sameAccept" << false;
    QTest::newRow("same keep policy") << "sameKeep" << false;
    QTest::newRow("refused cookie") << "refused" << false;
    QTest::newRow("other accept policy") << "otherAccept" << true;
    QTest::newRow("other keep policy") << "otherKeep" << true;
    // Unlike a policy, a host list is not compared with the old one: setting an empty list over an
    // empty list still leads to a write.
    QTest::newRow("same host list") << "hosts" << true;
    QTest::newRow("cookie") << "cookie" << true;
    QTest::newRow("clear") << "clear" << true;
}

void TestCookieJar::whatIsWrittenAtQuit()
{
    QFETCH(QString, use);
    QFETCH(bool, written);

    {
        CookieJar jar;
        if (use == "read")
            jar.cookiesForUrl(kSite);
        else if (use == "sameAccept")
            jar.setAcceptPolicy(CookieJar::AcceptOnlyFromSitesNavigatedTo);
        else if (use == "sameKeep")
            jar.setKeepPolicy(CookieJar::KeepUntilExpire);
        else if (use == "refused")
            jar.setCookiesFromUrl({cookie("c", "1", inDays(-1))}, kSite);
        else if (use == "otherAccept")
            jar.setAcceptPolicy(CookieJar::AcceptNever);
        else if (use == "otherKeep")
            jar.setKeepPolicy(CookieJar::KeepUntilTimeLimit);
        else if (use == "hosts")
            jar.setBlockedCookies(QStringList());
        else if (use == "cookie")
            jar.setCookiesFromUrl({cookie("c", "1", inDays(1))}, kSite);
        else if (use == "clear")
            jar.clear();
    }
    // The file and the policy settings are written together or not at all. Both were removed by
    // init(), so their presence shows that this jar saved.
    QCOMPARE(QFile::exists(CookieJar::cookieFile()), written);
    QCOMPARE(QSettings().contains("cookies/acceptCookies"), written);
}

void TestCookieJar::expiredCookiesArePurgedAtSave()
{
    writeCookieFile(cookiesLine(cookieStream(23, 2, {validEntry("stale", -1), validEntry("fresh", 1)})));
    CookieJar jar;
    // The expired cookie is already held back from requests, but the jar drops it only when it
    // saves, which is what sends the notice below.
    QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"fresh"}));

    // Made after the first use, so the notice from reading the file is not counted.
    QSignalSpy changed(&jar, &CookieJar::cookiesChanged);
    // The slot is called by name through the meta-object. As the jar lives in this thread it runs
    // at once, and the count can be checked on the next line.
    QVERIFY(QMetaObject::invokeMethod(&jar, "save"));
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(names(savedCookies()), QStringList({"fresh"}));

    // Nothing left to purge: no second notice.
    QVERIFY(QMetaObject::invokeMethod(&jar, "save"));
    QCOMPARE(changed.count(), 1);
}

void TestCookieJar::clearOfAnUnreadJarClearsTheFile()
{
    writeCookieFile(cookiesLine(cookieStream(23, 1, {validEntry("stored")})));
    {
        CookieJar jar;
        QSignalSpy changed(&jar, &CookieJar::cookiesChanged);
        // The file has not been read yet. Clearing must also keep the later first use from
        // bringing the stored cookie back.
        jar.clear();
        QVERIFY(changed.count() >= 1);
        QVERIFY(jar.cookiesForUrl(kSite).isEmpty());
    }
    QVERIFY(QFile::exists(CookieJar::cookieFile()));
    QVERIFY(savedCookies().isEmpty());
}

void TestCookieJar::unwritableCookieFolderKeepsCookiesInMemory()
{
    // A plain file where the cookie folder should be: neither the folder nor the file can be made.
    const QString folder = FileLocations::cookieFolder();
    // The real folder is moved aside and not deleted, so it can be put back at the end.
    const QString moved = folder + ".moved";
    // The folder may not exist yet when this test runs alone, and then there would be nothing to
    // rename.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().rename(folder, moved));
    {
        // Opening the file for writing creates it, and leaving the block closes it.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    {
        CookieJar jar;
        QVERIFY(jar.setCookiesFromUrl({cookie("kept", "1", inDays(30))}, kSite));
        QVERIFY(QMetaObject::invokeMethod(&jar, "save"));
        QVERIFY(!QFileInfo(folder).isDir());
        // The failed save must not cost the jar its cookies.
        QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"kept"}));

        // Once the folder can be made, the next save writes what was kept.
        QVERIFY(QFile::remove(folder));
        QVERIFY(jar.setCookiesFromUrl({cookie("later", "1", inDays(30))}, kSite));
    }
    // The jar wrote both cookies when it was destroyed, making the folder again itself.
    QCOMPARE(names(savedCookies()), QStringList({"kept", "later"}));

    // The folder must be empty before rmdir() can remove it, and gone before the old one can take
    // its name back.
    QVERIFY(QFile::remove(CookieJar::cookieFile()));
    QVERIFY(QDir().rmdir(folder));
    QVERIFY(QDir().rename(moved, folder));
}

namespace {
// Network access that keeps its cookies in a new jar, as the main window's web view has. The manager
// owns the jar: deleting the manager deletes the jar, which saves.
QNetworkAccessManager *accessWithJar()
{
    auto *manager = new QNetworkAccessManager;
    manager->setCookieJar(new CookieJar);
    return manager;
}

// Loads `url` in a page of its own that uses `manager`; the page is gone when this returns.
bool load(QNetworkAccessManager *manager, const QUrl &url)
{
    QWebPage page;
    page.setNetworkAccessManager(manager);
    QSignalSpy finished(page.mainFrame(), &QWebFrame::loadFinished);
    page.mainFrame()->load(url);
    // The wait comes first, so the list is not empty when its first signal is read. The result is
    // false both on a timeout of 15 seconds and when the page reports a failed load.
    return TestSupport::waitForCount(finished, 1, 15000) && finished.first().first().toBool();
}
} // namespace

void TestCookieJar::webPageCookiesOutliveARestart()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const DevAccount account = DevService::account(DevService::User);
    const QString token = service.issueToken(account.email);
    QVERIFY(!token.isEmpty());

    // The web sign-in page answers with a session cookie and a persistent account cookie, then sends
    // the page on to the gallery, which gets both back.
    QUrl signIn = service.url("/api/v3/tokens");
    signIn.setQuery(QUrlQuery({{"email", account.email}, {"auth_token", token}}));
    const QUrl gallery = service.url("/gallery/home");

    // Declared outside the block because it is compared after the first manager and its jar are
    // gone.
    QList<QNetworkCookie> persistent;
    {
        // The end of this block deletes the manager and with it the jar, which stands for quitting
        // the program.
        QScopedPointer<QNetworkAccessManager> manager(accessWithJar());
        QVERIFY(load(manager.data(), signIn));
        // The header is searched and not compared as a whole, as the order of its two cookies does
        // not matter here.
        const QString sent = service.requests("/gallery/home").last().header("Cookie");
        QVERIFY2(sent.contains("panorell_session=") && sent.contains("panorell_account="), qPrintable(sent));

        const QList<QNetworkCookie> all = manager->cookieJar()->cookiesForUrl(gallery);
        QCOMPARE(all.size(), 2);
        for (const QNetworkCookie &c : all) {
            if (!c.isSessionCookie())
                persistent << c;
        }
        QCOMPARE(names(persistent), QStringList({"panorell_account"}));
    }

    CookieJar jar;
    const QList<QNetworkCookie> back = jar.cookiesForUrl(gallery);
    QCOMPARE(names(back), QStringList({"panorell_account"}));
    QCOMPARE(back.first().value(), persistent.first().value());
    QCOMPARE(back.first().value(), account.uuid.toLatin1());
    QCOMPARE(back.first().domain(), persistent.first().domain());
    QCOMPARE(back.first().path(), persistent.first().path());
    // Compared in seconds because the file keeps no fraction, while the expiry held in memory may
    // have one.
    QCOMPARE(back.first().expirationDate().toSecsSinceEpoch(), persistent.first().expirationDate().toSecsSinceEpoch());

    // A page of the next run carries the kept cookie and no longer the session one.
    service.clearRequests();
    QScopedPointer<QNetworkAccessManager> manager(accessWithJar());
    QVERIFY(load(manager.data(), gallery));
    // The whole header is compared, so a session cookie that had survived would show up here.
    QCOMPARE(service.requests("/gallery/home").last().header("Cookie"), "panorell_account=" + account.uuid);
}

// A cookie set within the saver's wait before a confirmed reset is not written back when the program
// quits: the reset's removal is final.
void TestCookieJar::resetRemovesTheFileForGood()
{
    {
        CookieJar jar;
        QVERIFY(jar.setCookiesFromUrl({cookie("before", "1", inDays(30))}, kSite));
        QVERIFY(QMetaObject::invokeMethod(&jar, "save"));
        // Set after the save, so the jar holds an unwritten change when the reset comes.
        QVERIFY(jar.setCookiesFromUrl({cookie("late", "1", inDays(30))}, kSite));
        Settings::reset();
        Settings::saveSettingsWithQuit = true;
        // Checked here for the reset itself and again after the block, because the jar's
        // destructor is where the waiting cookie could be written back.
        QVERIFY(!QFile::exists(CookieJar::cookieFile()));
    }
    QVERIFY(!QFile::exists(CookieJar::cookieFile()));
    // Sets the settings up again for the tests that follow.
    Settings::initialize();
}

// Per domain and in all the newest cookies are kept, and a cookie too large is refused; what is saved
// is what is kept.
void TestCookieJar::jarIsBounded()
{
    {
        CookieJar jar;
        // Offers 20 times 200, that is 4000 cookies, so that first the limit per domain and then
        // the limit for the whole jar is reached.
        for (int site = 0; site < 20; ++site) {
            const QUrl url(QStringLiteral("http://s%1.site.test/").arg(site));
            QList<QNetworkCookie> batch;
            for (int i = 0; i < 200; ++i)
                batch << cookie("c" + QByteArray::number(i), "v", inDays(30));
            // The call succeeds even though most of the batch is pushed out again by later cookies
            // of the same batch.
            QVERIFY(jar.setCookiesFromUrl(batch, url));
            QCOMPARE(jar.cookiesForUrl(url).size(), CookieJar::kMaxCookiesPerDomain);
            QVERIFY(names(jar.cookiesForUrl(url)).contains("c199"));
            // The list is searched for whole names, so "c199" does not count as a match for "c19",
            // one of the older cookies.
            QVERIFY(!names(jar.cookiesForUrl(url)).contains("c19"));
        }
        QVERIFY(
            !jar.setCookiesFromUrl({cookie("huge", QByteArray(CookieJar::kMaxCookieBytes, 'x'), inDays(30))}, kSite));
        // Name and value count together: four bytes for "fits" and the limit minus four for the
        // value reach the limit exactly, which is still allowed. The cookie above exceeds it by
        // the four bytes of its name.
        QVERIFY(jar.setCookiesFromUrl(
            {cookie("fits", QByteArray(CookieJar::kMaxCookieBytes - 4, 'x'), inDays(30))}, kSite));
        QCOMPARE(names(jar.cookiesForUrl(kSite)), QStringList({"fits"}));
        // The oldest sites' cookies went first.
        QVERIFY(jar.cookiesForUrl(QUrl("http://s0.site.test/")).isEmpty());
        QCOMPARE(jar.cookiesForUrl(QUrl("http://s19.site.test/")).size(), CookieJar::kMaxCookiesPerDomain);
    }
    const QList<QNetworkCookie> saved = savedCookies();
    QCOMPARE(saved.size(), CookieJar::kMaxCookies);
    // The mask covers the group and other bits of Qt's permission flags, so only the owner may
    // have access to the file and its folder.
    QCOMPARE(QFile(CookieJar::cookieFile()).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile(FileLocations::cookieFolder()).permissions() & 0x0077, QFileDevice::Permissions());
}

// A page that answers with a thousand cookies, one oversized, leaves a bounded jar behind. (Qt's reply
// itself parses its Set-Cookie headers again for each further one, so the flood is kept to a size that
// costs seconds, not minutes, before the jar is asked.)
void TestCookieJar::cookieFloodPageIsBounded()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QList<QPair<QByteArray, QByteArray>> headers;
    // Max-Age is one day, which makes the cookies persistent; session cookies would not reach the
    // file that is checked at the end.
    for (int i = 0; i < 1000; ++i)
        headers.append({"Set-Cookie", "f" + QByteArray::number(i) + "=v; Max-Age=86400"});
    // The value alone is 102400 bytes. It comes last, so being the newest does not save it.
    headers.append({"Set-Cookie", "big=" + QByteArray(100 * 1024, 'b') + "; Max-Age=86400"});
    QVERIFY(service.setRawAnswer("/flood", 200, "<html><body>flood</body></html>", "text/html", headers));

    QScopedPointer<QNetworkAccessManager> manager(accessWithJar());
    QVERIFY(load(manager.data(), service.url("/flood")));
    // Asked for the root address: without a path of their own, cookies set by /flood belong to
    // "/".
    const QStringList kept = names(manager->cookieJar()->cookiesForUrl(service.url("/")));
    QCOMPARE(kept.size(), CookieJar::kMaxCookiesPerDomain);
    QVERIFY(kept.contains("f999"));
    QVERIFY(!kept.contains("big"));
    // Deletes the manager and its jar now, so that the save has happened before the file is read.
    manager.reset();
    QCOMPARE(savedCookies().size(), CookieJar::kMaxCookiesPerDomain);
}

PANORELL_TEST_MAIN(TestCookieJar)
#include "tst_cookiejar.moc"
