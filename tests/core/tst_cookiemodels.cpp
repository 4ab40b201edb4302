/*
 * Checks two table models built over a CookieJar, one listing its cookies and one its allowed,
 * blocked and session hosts, down to what a later jar reads from disk. A test fills a jar, puts a
 * model on it and compares cells, signals and the jar's own lists. Where the stored state matters,
 * the first jar ends its life in an inner scope and a second jar reads the result back. A jar is
 * declared before its model, so the model is destroyed first. Qt Test calls init() ahead of every
 * test function and data row, which keeps one row's cookies out of the next.
 */
#include "app/startup.h"
#include "core/cookiejar.h"
#include "core/cookiemodel.h"
#include "core/settings.h"
#include "support/hermetichome.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebSettings>

namespace {
const QUrl kSite("http://site.test/");

QDateTime inDays(int days)
{
    // Cookies are stored with whole seconds.
    QDateTime when = QDateTime::currentDateTime().addDays(days);
    // Drops the milliseconds, so 12:00:05.750 becomes 12:00:05.000. An expiry that kept its
    // fraction could not equal one stored in whole seconds.
    return when.addMSecs(-when.time().msec());
}

QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, bool secure = false)
{
    QNetworkCookie made(name, value);
    // QNetworkCookie treats a cookie without an expiration date as a session cookie; the date
    // makes this one persistent.
    made.setExpirationDate(inDays(30));
    made.setSecure(secure);
    return made;
}

// Reads the display role as text from the top row down, so one comparison checks the values and
// the row order together.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, column).data().toString();
    return values;
}

// The jar as a new run reads it from disk.
QStringList storedCookieNames()
{
    CookieJar jar;
    QStringList names;
    for (const QNetworkCookie &c : jar.cookiesForUrl(kSite))
        names << QString::fromLatin1(c.name());
    return names;
}
} // namespace

class TestCookieModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cookieTableShowsTheJar();
    void cookieTableFollowsTheJar();
    void removingCookieRowsReachesTheFile();
    void headers_data();
    void headers();
    void noJarMeansNoRows();

    void exceptionRowsRunAllowedBlockedSession();
    void removingExceptionRows_data();
    void removingExceptionRows();
};

void TestCookieModels::initTestCase()
{
    initializeQt();
    Settings::initialize();
}

void TestCookieModels::init()
{
    // remove() returns false when there is no file yet. That is the wanted state as well, so the
    // result is ignored.
    QFile::remove(CookieJar::cookieFile());
    // Removing a key in QSettings also removes everything below it, so the whole "cookies" group
    // goes.
    QSettings().remove("cookies");
}

void TestCookieModels::cookieTableShowsTheJar()
{
    CookieJar jar;
    const QDateTime expiry = inDays(30);
    QVERIFY(jar.setCookiesFromUrl({cookie("plain", "v1"), cookie("safe", "v2", true)}, kSite));
    CookieModel model(&jar);
    // The tester checks the model's structure now and again on its signals. In QtTest mode a
    // broken rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    // A table is flat: a valid index used as parent must report no rows and no columns, or a view
    // would take the row for a tree node.
    const QModelIndex first = model.index(0, 0);
    QCOMPARE(model.rowCount(first), 0);
    QCOMPARE(model.columnCount(first), 0);

    QCOMPARE(column(model, 0), QStringList({"site.test", "site.test"}));
    QCOMPARE(column(model, 1), QStringList({"plain", "safe"}));
    QCOMPARE(column(model, 2), QStringList({"/", "/"}));
    // The type is checked first because toBool() also converts text and numbers, so the value
    // alone would not prove that the cell holds a real bool.
    QCOMPARE(model.index(0, 3).data().type(), QVariant::Bool);
    QCOMPARE(model.index(0, 3).data().toBool(), false);
    QCOMPARE(model.index(1, 3).data(Qt::EditRole).toBool(), true);
    QCOMPARE(model.index(1, 4).data().toDateTime(), expiry);
    QCOMPARE(column(model, 5), QStringList({"v1", "v2"}));

    QCOMPARE(model.index(1, 5).data(Qt::FontRole).value<QFont>().pointSize(), 10);
    // Roles the model does not serve must give an invalid variant, so that a view falls back to
    // its own default.
    QVERIFY(!model.index(1, 5).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(1, 5).data(Qt::DecorationRole).isValid());
}

void TestCookieModels::cookieTableFollowsTheJar()
{
    CookieJar jar;
    // The model is attached while the jar is still empty, so the rows seen below can only come
    // from following the jar's changes.
    CookieModel model(&jar);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    QCOMPARE(model.rowCount(), 0);
    QVERIFY(jar.setCookiesFromUrl({cookie("new", "1")}, kSite));
    // Storing the cookie gives exactly one reset, and clear() below gives the second. The count is
    // cumulative because the spy is never emptied.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(column(model, 1), QStringList {"new"});

    jar.clear();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
}

void TestCookieModels::removingCookieRowsReachesTheFile()
{
    {
        CookieJar jar;
        QVERIFY(jar.setCookiesFromUrl({cookie("a", "1"), cookie("b", "2"), cookie("c", "3"), cookie("d", "4")}, kSite));
    }
    QCOMPARE(storedCookieNames(), QStringList({"a", "b", "c", "d"}));

    {
        CookieJar jar;
        CookieModel model(&jar);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&jar, &CookieJar::cookiesChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // Four calls that must change nothing: a valid parent, a range past the end (rows 3 and 4
        // of a table whose last row is 3), a negative start and an empty range.
        QVERIFY(!model.removeRows(0, 1, model.index(0, 0)));
        QVERIFY(!model.removeRows(3, 2));
        QVERIFY(!model.removeRows(-1, 1));
        QVERIFY(!model.removeRows(0, 0));
        QCOMPARE(model.rowCount(), 4);

        // Starting at row 1 and taking two rows removes "b" and "c". The signal carries parent,
        // first and last, so its arguments 1 and 2 are the inclusive bounds 1 and 2.
        QVERIFY(model.removeRows(1, 2));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 2);
        QCOMPARE(column(model, 1), QStringList({"a", "d"}));
        // A removal made through the model does not raise the jar's cookiesChanged; the single
        // rowsRemoved is what tells views about it.
        QCOMPARE(changed.count(), 0);
    }
    // The jar's saver wrote the removal: the next run does not see the removed cookies again.
    QCOMPARE(storedCookieNames(), QStringList({"a", "d"}));
}

void TestCookieModels::headers_data()
{
    QTest::addColumn<bool>("exceptions");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("cookies") << false << QStringList {"Website", "Name", "Path", "Secure", "Expires", "Contents"};
    QTest::newRow("exceptions") << true << QStringList {"Website", "Status"};
}

void TestCookieModels::headers()
{
    QFETCH(bool, exceptions);
    QFETCH(QStringList, titles);

    CookieJar jar;
    QVERIFY(jar.setCookiesFromUrl({cookie("a", "1")}, kSite));
    jar.setBlockedCookies({"blocked.test"});
    CookieModel cookies(&jar);
    CookieExceptionsModel hosts(&jar);
    // The cast gives both branches one common type, so the reference binds to the chosen model
    // itself.
    QAbstractItemModel &model = exceptions ? static_cast<QAbstractItemModel &>(hosts) : cookies;

    QFont font;
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    // The size hint is measured with the same 10 point font that the cells use. Its height adds a
    // third by integer division: a font height of 16 gives 16 + 5 = 21.
    for (int section = 0; section < titles.size(); ++section) {
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), titles.at(section));
        QVERIFY(!model.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
        const QSize hint = model.headerData(section, Qt::Horizontal, Qt::SizeHintRole).toSize();
        QCOMPARE(hint.width(), metrics.horizontalAdvance(titles.at(section)));
        QCOMPARE(hint.height(), metrics.height() + metrics.height() / 3);
    }
    // Sections count from 0, so the number of titles is the first section past the end: 6 for the
    // cookies, 2 for the exceptions.
    QVERIFY(!model.headerData(titles.size(), Qt::Horizontal).isValid());
    // Rows are numbered by the base class.
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
}

// Both models accept a null jar and act as empty tables, so reading and removing must not reach
// for the jar.
void TestCookieModels::noJarMeansNoRows()
{
    CookieModel cookies(nullptr);
    CookieExceptionsModel hosts(nullptr);
    QCOMPARE(cookies.rowCount(), 0);
    QCOMPARE(hosts.rowCount(), 0);
    QVERIFY(!cookies.removeRows(0, 1));
    QVERIFY(!hosts.removeRows(0, 1));
    QVERIFY(!cookies.data(cookies.index(0, 0)).isValid());
}

void TestCookieModels::exceptionRowsRunAllowedBlockedSession()
{
    CookieJar jar;
    jar.setAllowedCookies({"allowed.test"});
    // The hosts are given in reverse order on purpose: the rows below come out sorted within the
    // blocked run, while the runs themselves keep the order allowed, blocked, session.
    jar.setBlockedCookies({"z-blocked.test", "a-blocked.test"});
    jar.setAllowForSessionCookies({"session.test"});
    CookieExceptionsModel model(&jar);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(column(model, 0), QStringList({"allowed.test", "a-blocked.test", "z-blocked.test", "session.test"}));
    QCOMPARE(column(model, 1), QStringList({"Allow", "Block", "Block", "Allow For Session"}));
    QCOMPARE(model.index(1, 1).data(Qt::EditRole).toString(), QString("Block"));
    QCOMPARE(model.index(3, 0).data(Qt::FontRole).value<QFont>().pointSize(), 10);
    QVERIFY(!model.index(3, 0).data(Qt::ToolTipRole).isValid());

    // A snapshot: later changes of the jar do not show.
    jar.setBlockedCookies({});
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(2, 0).data().toString(), QString("z-blocked.test"));
}

// The rows start as 0 allowed.test, 1 b1.test, 2 b2.test, 3 s1.test, 4 s2.test. A removal is given
// as first row and count, followed by what must be left in the three lists; row 0 with count 4
// crosses both borders and leaves s2.test.
void TestCookieModels::removingExceptionRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QStringList>("session");

    QTest::newRow("second blocked host") << 2 << 1 << QStringList {"allowed.test"} << QStringList {"b1.test"}
                                         << QStringList {"s1.test", "s2.test"};
    QTest::newRow("the allowed host") << 0 << 1 << QStringList() << QStringList {"b1.test", "b2.test"}
                                      << QStringList {"s1.test", "s2.test"};
    QTest::newRow("across all three runs") << 0 << 4 << QStringList() << QStringList() << QStringList {"s2.test"};
    QTest::newRow("last session host") << 4 << 1 << QStringList {"allowed.test"} << QStringList {"b1.test", "b2.test"}
                                       << QStringList {"s1.test"};
}

void TestCookieModels::removingExceptionRows()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, blocked);
    QFETCH(QStringList, session);

    {
        CookieJar jar;
        jar.setAllowedCookies({"allowed.test"});
        jar.setBlockedCookies({"b2.test", "b1.test"});
        jar.setAllowForSessionCookies({"s2.test", "s1.test"});
        CookieExceptionsModel model(&jar);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QVERIFY(!model.removeRows(0, 1, model.index(0, 0)));
        // Row 4 is the last one, so asking for two rows from there runs past the end. It must be
        // refused whole, because the counts below expect all five rows to be present before the
        // real removal.
        QVERIFY(!model.removeRows(4, 2));
        QVERIFY(model.removeRows(row, count));

        QCOMPARE(model.rowCount(), 5 - count);
        QCOMPARE(jar.allowedCookies(), allowed);
        QCOMPARE(jar.blockedCookies(), blocked);
        QCOMPARE(jar.allowForSessionCookies(), session);
        // The model's rows must still be the three lists end to end, which shows that the model
        // and the jar dropped the same hosts.
        QCOMPARE(column(model, 0), allowed + blocked + session);
    }
    // The jar records the change, so the lists on disk follow.
    CookieJar reread;
    QCOMPARE(reread.allowedCookies(), allowed);
    QCOMPARE(reread.blockedCookies(), blocked);
    QCOMPARE(reread.allowForSessionCookies(), session);
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
PANORELL_TEST_MAIN(TestCookieModels)
#include "tst_cookiemodels.moc"
