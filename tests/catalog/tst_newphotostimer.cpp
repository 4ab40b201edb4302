/*
 * Checks how newly announced photos lead to a popup and when the collected ones are forgotten.
 * announce() feeds URLs one by one into the PendingTimer singleton; once a pair is complete, the
 * popup appears as a child of the main window and the pair is stored in the settings. The
 * singleton and the popup outlive a single test, so init() clears the collected photos, hides the
 * popup and removes the settings keys before each run. Further tests cover how a category is cut
 * out of a path and the intervals of the clearing timer.
 */
#include "apps/desktopclient/pendingassets.h"
#include "components/catalog/imagecache.h"
#include "components/catalog/pendingtimer.h"
#include "support/hermetichome.h"
#include "support/programstate.h"

#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/settings.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestNewPhotosTimer : public QObject
{
    Q_OBJECT

private:
    QWidget mainWindow;

    // Null until a popup has been made; popupShown() and init() test for that.
    static PendingAssets *popup() { return CoreState::mainWindow->findChild<PendingAssets *>(); }
    static bool popupShown() { return popup() && popup()->isVisible(); }
    // The fallbacks "1" and "2" come back when nothing is stored and match no URL used here, so
    // they show that no pair was written.
    static QStringList lastShown()
    {
        return {Settings::getString("kLastNewAsset1", "1"), Settings::getString("kLastNewAsset2", "2")};
    }
    static void announce(const QStringList &urls, const QString &category = "Newest")
    {
        for (const QString &url : urls)
            PendingTimer::getInstance()->newFile_Slot(category, url);
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        CoreState::mainWindow = &mainWindow;
    }

    void init()
    {
        // Forgets the photos collected by the test before.
        PendingTimer::getInstance()->start_Slot();
        if (popup())
            popup()->hide();
        for (const char *key : {"kShowNewAssets", "kLastNewAsset1", "kLastNewAsset2"})
            Settings::settings->remove(key);
    }

    void parseCategory_data()
    {
        // The category begins at the first "Panorell-", even inside a longer folder name, and ends
        // before the next slash. In the first row "PanorellPhotos" has no hyphen and is passed
        // over. Without a match, or without a slash after it, the result is "All"; the match is
        // case-sensitive.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("category");
        QTest::newRow("catalog folder") << "/docs/PanorellPhotos/Panorell-beaches/u1.jpg"
                                        << "Panorell-beaches";
        QTest::newRow("first of two") << "/a/Panorell-x/Panorell-y/u.jpg"
                                      << "Panorell-x";
        QTest::newRow("inside a name") << "/a/MyPanorell-z/u.jpg"
                                       << "Panorell-z";
        QTest::newRow("no separator after") << "/a/b/Panorell-u1.jpg"
                                            << "All";
        QTest::newRow("other case") << "/a/panorell-beaches/u.jpg"
                                    << "All";
        QTest::newRow("playlist") << "/docs/Panorell Playlist/Beach/u.jpg"
                                  << "All";
        QTest::newRow("empty") << ""
                               << "All";
    }

    void parseCategory()
    {
        QFETCH(QString, path);
        QFETCH(QString, category);
        QCOMPARE(ImageCache::parseCategory(path), category);
    }

    // The first clearing waits long on the very first run; later ones come every hour, every minute
    // when the program runs from a developer tree.
    void intervals()
    {
        PendingTimer *timer = PendingTimer::getInstance();
        QCOMPARE(PendingTimer::getInstance(), timer);
        auto *clearTimer = timer->findChild<QTimer *>("clearTimer");
        QVERIFY(clearTimer && clearTimer->isSingleShot());

        const bool firstTime = Settings::firstTime;
        Settings::firstTime = true;
        // start() picks the first delay: 1200000 ms is twenty minutes on a first run, 10000 ms is
        // ten seconds otherwise. start_Slot() below sets the repeated delays, 3600000 ms for an
        // hour and 60000 ms for a minute.
        timer->start();
        QVERIFY(clearTimer->isActive());
        QCOMPARE(clearTimer->interval(), 1200000);
        Settings::firstTime = false;
        timer->start();
        QCOMPARE(clearTimer->interval(), 10000);
        Settings::firstTime = firstTime;

        QTemporaryDir tree;
        QVERIFY(QDir().mkpath(tree.path() + "/a/b/c"));
        const QString before = QDir::currentPath();
        // The current folder lies three levels below `tree`, and an empty main.o created in `tree`
        // is what turns the hour into a minute. The first start_Slot() call runs before that file
        // exists.
        QVERIFY(QDir::setCurrent(tree.path() + "/a/b/c"));
        timer->start_Slot();
        QCOMPARE(clearTimer->interval(), 3600000);
        QFile mark(tree.path() + "/main.o");
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();
        timer->start_Slot();
        QCOMPARE(clearTimer->interval(), 60000);
        QVERIFY(clearTimer->isActive());
        // Leaves the temporary folder before `tree` goes out of scope and removes it, so that
        // later tests do not run in a deleted folder.
        QVERIFY(QDir::setCurrent(before));
    }

    // Two new photos of "Newest" are shown once, in the order they came; the pair is remembered.
    void newPairIsShown()
    {
        announce({"/p/Panorell-Newest/n1.jpg"});
        QVERIFY(!popup() || !popup()->isVisible());
        announce({"/p/Panorell-Newest/n2.jpg"});
        QVERIFY(popupShown());
        QCOMPARE(popup()->parentWidget(), &mainWindow);
        QVERIFY(!popup()->isModal());
        QCOMPARE(popup()->findChild<QLabel *>("statusLabel")->text(), QString("Enjoy!"));
        QCOMPARE(lastShown(), (QStringList {"/p/Panorell-Newest/n1.jpg", "/p/Panorell-Newest/n2.jpg"}));

        // Until the next clearing further photos are ignored.
        popup()->hide();
        announce({"/p/Panorell-Newest/n3.jpg", "/p/Panorell-Newest/n4.jpg"});
        QVERIFY(!popupShown());
        QCOMPARE(lastShown(), (QStringList {"/p/Panorell-Newest/n1.jpg", "/p/Panorell-Newest/n2.jpg"}));

        PendingTimer::getInstance()->start_Slot();
        announce({"/p/Panorell-Newest/n3.jpg", "/p/Panorell-Newest/n4.jpg"});
        QVERIFY(popupShown());
        QCOMPARE(lastShown(), (QStringList {"/p/Panorell-Newest/n3.jpg", "/p/Panorell-Newest/n4.jpg"}));
        // The second pair reuses the popup rather than adding another child to the main window.
        QCOMPARE(CoreState::mainWindow->findChildren<PendingAssets *>().size(), 1);
    }

    void nothingShown_data()
    {
        // An invalid QVariant leaves the setting unset, and an empty list leaves no stored pair.
        // One shared photo in either position is enough to hold a pair back: new x1, x2 against
        // stored x9, x1 share x1, and against stored x2, x8 they share x2.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QVariant>("showNewAssets");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("photos");
        QTest::newRow("other category") << "Beach" << QVariant() << QStringList() << QStringList {"x1", "x2"};
        QTest::newRow("other case") << "newest" << QVariant() << QStringList() << QStringList {"x1", "x2"};
        QTest::newRow("turned off") << "Newest" << QVariant(false) << QStringList() << QStringList {"x1", "x2"};
        QTest::newRow("pair shown before")
            << "Newest" << QVariant() << QStringList {"x1", "x2"} << QStringList {"x1", "x2"};
        QTest::newRow("one shown before")
            << "Newest" << QVariant() << QStringList {"x9", "x1"} << QStringList {"x1", "x2"};
        QTest::newRow("swapped") << "Newest" << QVariant() << QStringList {"x2", "x8"} << QStringList {"x1", "x2"};
        QTest::newRow("one photo") << "Newest" << QVariant() << QStringList() << QStringList {"x1"};
    }

    void nothingShown()
    {
        QFETCH(QString, category);
        QFETCH(QVariant, showNewAssets);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, photos);
        if (showNewAssets.isValid())
            Settings::set("kShowNewAssets", showNewAssets);
        if (!stored.isEmpty()) {
            Settings::set("kLastNewAsset1", stored.at(0));
            Settings::set("kLastNewAsset2", stored.at(1));
        }
        announce(photos, category);
        QVERIFY(!popupShown());
        // A refused pair must leave the settings as they were: the stored pair, or the fallbacks
        // when nothing was stored.
        QCOMPARE(lastShown(), stored.isEmpty() ? QStringList({"1", "2"}) : stored);
    }
};

PANORELL_TEST_MAIN(TestNewPhotosTimer)
#include "tst_newphotostimer.moc"
