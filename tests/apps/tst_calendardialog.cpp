#include "support/apptest.h"

#include "app/wallpapermanager.h"
#include "apps/desktopclient/calendardialog.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>

namespace {

// Copies the whole store, so comparing two snapshots catches a changed value as well as a key that
// was added or removed.
QVariantMap allSettings()
{
    QVariantMap map;
    for (const QString &key : Settings::settings->allKeys())
        map.insert(key, Settings::settings->value(key));
    return map;
}

// Selects an entry by keyboard: Home goes to entry 0, then one Down per step, so index 3 takes
// Home and three Downs. The entries on the way become current too, so a control may report several
// changes for one choice. The last check fails if the list is too short to reach the index.
void choose(QComboBox *box, int index)
{
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), index);
}

const char *const kKeys[] = {"kEnable", "kPosition", "kFontSize", "kStartWeekOn", "kPastMonths", "kFutureMonths"};

} // namespace

class TestCalendarDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openingShowsStoredValuesAndWritesNothing_data();
    void openingShowsStoredValuesAndWritesNothing();
    void controlWritesItsKey_data();
    void controlWritesItsKey();

private:
    template<typename T>
    T *child(const QString &name)
    {
        return dialog->findChild<T *>(name);
    }

    DevService dev;
    CommandRecorder commands;
    CalendarDialog *dialog = nullptr;
};

void TestCalendarDialog::initTestCase()
{
    AppTest::prepareProgramState();
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    // The engine loads the calendar once by itself shortly after it is made; that load is over before
    // the tests count the loads the dialog asks for.
    Settings::set("kEnable", true);
    WallpaperManager::getInstance();
    QVERIFY(dev.waitForRequests("/calendar", 1, 10000));
}

void TestCalendarDialog::init()
{
    // With its key missing, a control falls back to its default, so no row sees what an earlier
    // one stored.
    for (const char *key : kKeys)
        Settings::settings->remove(key);
    dev.clearRequests();
}

void TestCalendarDialog::cleanup()
{
    // Runs after a failed check too, when the test function has returned early. Deleting null is
    // harmless if no dialog was made.
    delete dialog;
    dialog = nullptr;
}

void TestCalendarDialog::openingShowsStoredValuesAndWritesNothing_data()
{
    QTest::addColumn<QVariantList>("stored"); // in the order of kKeys; invalid: never stored
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("shown"); // position, size, start, past, future
    QTest::newRow("defaults") << QVariantList {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}
                              << false << QList<int> {0, 1, 0, 0, 0};
    QTest::newRow("every option set") << QVariantList {true, 3, 2, 1, 2, 1} << true << QList<int> {3, 2, 1, 2, 1};
    // A value without an entry shows none and stays stored.
    QTest::newRow("size 5") << QVariantList {false, 1, 5, 0, 0, 0} << false << QList<int> {1, -1, 0, 0, 0};
}

void TestCalendarDialog::openingShowsStoredValuesAndWritesNothing()
{
    QFETCH(QVariantList, stored);
    QFETCH(bool, enabled);
    QFETCH(QList<int>, shown);
    for (int i = 0; i < stored.size(); ++i) {
        if (stored[i].isValid())
            Settings::set(kKeys[i], stored[i]);
    }
    // Taken before the dialog exists, so a write made by its constructor, by showing it or by the
    // Ok button appears as a difference.
    const QVariantMap before = allSettings();

    dialog = new CalendarDialog(nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(child<QCheckBox>("enableCheckBox")->isChecked(), enabled);
    const QList<int> indexes {child<QComboBox>("positionComboBox")->currentIndex(),
        child<QComboBox>("sizeComboBox")->currentIndex(), child<QComboBox>("startOnComboBox")->currentIndex(),
        child<QComboBox>("pastComboBox")->currentIndex(), child<QComboBox>("futureComboBox")->currentIndex()};
    QCOMPARE(indexes, shown);
    child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    QCOMPARE(allSettings(), before);
    // A reload may be requested with a delay; zero requests proves something only after this wait.
    QTest::qWait(300);
    QCOMPARE(dev.requestCount("/calendar"), 0);
}

void TestCalendarDialog::controlWritesItsKey_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index"); // -1: the check box is clicked
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("calendarOn");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("turned on") << "enableCheckBox" << -1 << "kEnable" << false << false;
    QTest::newRow("turned off") << "enableCheckBox" << -1 << "kEnable" << true << false;
    // In this row and those below, the index differs from the default the dialog starts with (1
    // for the size, 0 for the other lists). An index equal to the default would not prove that a
    // choice was stored.
    QTest::newRow("corner") << "positionComboBox" << 3 << "kPosition" << true << false;
    QTest::newRow("size") << "sizeComboBox" << 2 << "kFontSize" << true << true;
    QTest::newRow("first weekday") << "startOnComboBox" << 1 << "kStartWeekOn" << true << true;
    QTest::newRow("past months") << "pastComboBox" << 2 << "kPastMonths" << true << true;
    QTest::newRow("future months") << "futureComboBox" << 1 << "kFutureMonths" << true << true;
    // With the calendar off the value is stored and the reload request does nothing.
    QTest::newRow("size, calendar off") << "sizeComboBox" << 0 << "kFontSize" << false << false;
    QTest::newRow("future months, calendar off") << "futureComboBox" << 2 << "kFutureMonths" << false << false;
}

void TestCalendarDialog::controlWritesItsKey()
{
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(bool, calendarOn);
    QFETCH(bool, reloads);
    // Stored before the dialog is made, so the check box starts from it and one click gives the
    // opposite value.
    Settings::set("kEnable", calendarOn);
    dialog = new CalendarDialog(nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    if (index < 0)
        QTest::mouseClick(child<QCheckBox>(control), Qt::LeftButton);
    else
        choose(child<QComboBox>(control), index);

    // Stored the moment it changed, and on disk for the other readers of the store.
    QSettings reader(Settings::settings->fileName(), Settings::settings->format());
    if (index < 0) {
        QCOMPARE(Settings::settings->value(key).toBool(), !calendarOn);
        QCOMPARE(reader.value(key).toBool(), !calendarOn);
    } else {
        QCOMPARE(Settings::settings->value(key).toInt(), index);
        QCOMPARE(reader.value(key).toInt(), index);
    }

    if (!reloads) {
        QTest::qWait(400);
        QCOMPARE(dev.requestCount("/calendar"), 0);
        return;
    }
    // The page is asked for with the new options; the keyboard's steps through the entries may
    // coalesce into fewer loads, but the last one carries the choice.
    QVERIFY(dev.waitForRequests("/calendar", 1, 5000));
    // Gives loads from the last key presses time to arrive, because the checks below look at the
    // final request.
    QTest::qWait(300);
    const DevRequest last = dev.requests("/calendar").last();
    // The fallbacks stand for keys this row never stored. In the "size" row the request must carry
    // size 2 and 0 for the other three options.
    QCOMPARE(last.queryValue("size"), QString::number(Settings::getInt("kFontSize", 1)));
    QCOMPARE(last.queryValue("first_day"), QString::number(Settings::getInt("kStartWeekOn", 0)));
    QCOMPARE(last.queryValue("past_months"), QString::number(Settings::getInt("kPastMonths", 0)));
    QCOMPARE(last.queryValue("future_months"), QString::number(Settings::getInt("kFutureMonths", 0)));
    const QMap<QString, QString> chosen {{"kFontSize", "size"}, {"kStartWeekOn", "first_day"},
        {"kPastMonths", "past_months"}, {"kFutureMonths", "future_months"}};
    // The checks above compare the request with the store; this one ties it to the row's own
    // index, so request and store cannot agree on a wrong value unnoticed.
    QCOMPARE(last.queryValue(chosen.value(key)), QString::number(index));
}

PANORELL_TEST_MAIN(TestCalendarDialog)
#include "tst_calendardialog.moc"
