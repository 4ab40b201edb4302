/*
 * Drives the playlist buttons and the photo grid's context menu of a real TestBrowser, then
 * compares the folders on disk, the stored settings, the strip and the grid with what the command
 * should have left. One CommandRecorder serves the whole run, while init() empties the library and
 * builds a new browser for each data row and cleanup() takes it down. A test lays out its
 * playlists with makePlaylists, sets up an Answers or MenuAnswer object, and only then clicks,
 * because a modal dialog or menu holds up the click until it is answered. The dialogs' words are
 * read back from answers.seen. The grid fills after the command returns, so its content is polled
 * with waitUntil.
 */
#include "support/panefixture.h"
#include "support/plaintext.h"

#include "components/catalog/imagewindow.h"
#include "core/macos.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Pane;
using TestSupport::waitUntil;

namespace {

// Title and text are joined by " | ", the form in which answers.seen holds a message, so these can
// be compared with its entries directly.
const QString kNameTaken = "Playlist name! | There is already a playlist with that name!";
// A raw string, so that the quotes and the backslash in the message need no escaping.
const QString kNameRefused = R"(Playlist name! | A playlist name cannot be "." or "..", nor hold "/" or "\".)";

} // namespace

class TestPlaylistCommands : public QObject
{
    Q_OBJECT

private:
    // Null outside a test: init() makes it and cleanup() destroys it. CoreState::mainWindow holds
    // the same pointer without owning it.
    std::unique_ptr<TestBrowser> browser;
    // Shared by all tests and never emptied here, so a test that checks commands has to note their
    // number first and look only at the later ones.
    std::unique_ptr<CommandRecorder> commands;

    // The button is found by its object name; an unknown name gives a null widget, which
    // mouseClick cannot take. A dialog the button runs is opened and closed within this call, so
    // its answers must be in place before it.
    void click(const char *button) { QTest::mouseClick(browser->findChild<QToolButton *>(button), Qt::LeftButton); }

    // Playlists made on disk and listed, `selected` the stored and selected one with its grid filled.
private slots:
    void initTestCase()
    {
        prepareLibrary();
        commands = std::make_unique<CommandRecorder>();
    }

    void init()
    {
        // Emptied before the browser is built, so that what the previous row left on disk cannot
        // be there when the new browser initializes.
        emptyLibrary();
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
        browser->show();
        // The clicks need a window that is on screen. If this fails, QtTest skips the test
        // function for the row.
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    }

    void cleanup()
    {
        // Cleared before the browser goes, so the global pointer never points to a destroyed
        // window, not even while the destructor runs.
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // Each row starts from a library that holds the one playlist "Pets". An empty `message` means
    // that no second dialog may appear.
    void addPlaylist_data()
    {
        QTest::addColumn<QString>("typed"); // null: cancelled
        QTest::addColumn<QString>("created"); // empty: nothing
        QTest::addColumn<QString>("message");

        // The colon, the question mark and the exclamation mark are dropped, which leaves "MyTrip"
        // as the folder's name.
        QTest::newRow("marks removed") << "My:Trip?!"
                                       << "MyTrip" << QString();
        // Adding drops a dot, while renaming keeps it: see "Trip.2019" in renamePlaylist_data().
        QTest::newRow("dot removed") << "a.b"
                                     << "ab" << QString();
        QTest::newRow("existing") << "Pets" << QString() << kNameTaken;
        // The name is compared after the marks are dropped: "Pets!" becomes "Pets", which exists.
        QTest::newRow("existing after removal") << "Pets!" << QString() << kNameTaken;
        // Without its dots nothing is left of this name, and it gets the same message as a taken
        // one.
        QTest::newRow("dots only") << "..." << QString() << kNameTaken;
        QTest::newRow("cancelled") << QString() << QString() << QString();
        // A slash is not dropped like the other marks; the whole name is refused.
        QTest::newRow("slash refused") << "a/b" << QString() << kNameRefused;
        // The angle brackets stay in the name. A QLabel left to guess the format could take them
        // for rich text, which is why the test also checks how the name is displayed.
        QTest::newRow("markup kept as text") << "<b>Trip"
                                             << "<b>Trip" << QString();
    }

    void addPlaylist()
    {
        QFETCH(QString, typed);
        QFETCH(QString, created);
        QFETCH(QString, message);
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        const QStringList before = QDir(FileLocations::playlistFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

        // The first answer is for the name dialog, the second closes the message that follows a
        // refused name. In rows without a message the second stays unused.
        Answers answers({typed, QMessageBox::Ok});
        click("newPlayButton");
        QVERIFY(!answers.seen.isEmpty());
        QCOMPARE(answers.seen.first(), QString("Add Playlist | Playlist:"));
        // value(1) gives an empty string when only one dialog was seen, so this also checks that a
        // good or cancelled name brings no message.
        QCOMPARE(answers.seen.value(1), message);

        const QStringList after = QDir(FileLocations::playlistFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (created.isEmpty()) {
            QCOMPARE(after, before);
            QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), QString("Pets"));
            return;
        }
        // entryList sorts by name, ignoring case, so the order is fixed only because "MyTrip",
        // "ab" and "<b>Trip" all sort before "Pets". A new row with a later name, such as "Zoo",
        // would fail here.
        QCOMPARE(after, (QStringList {created, "Pets"}));
        QVERIFY(ImageStore::getInstance()->isActive(created));
        // The listing selects the new playlist and shows its empty grid.
        QVERIFY(waitUntil([&] { return browser->getSelectedCategory() == created; }));
        // "empty-flag" is the single entry the grid holds for a playlist without photos, so an
        // empty playlist has a count of one, not zero.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));
        QCOMPARE(browser->label(), "Playlist: " + created);
        // The name is shown as the text it is, on the label and on its tile.
        QVERIFY(TestSupport::showsPlainText(browser->part<QLabel>("playlistLabel")));
        QVERIFY(TestSupport::showsPlainText(browser->tile(browser->tileRow(created))->titleLabel));
    }

    void renamePlaylist_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("renamed");

        QTest::newRow("dot kept") << "Trip.2019" << QString() << true;
        // The unchanged name counts as taken too, since the playlist that bears it is "Pets"
        // itself.
        QTest::newRow("same name") << "Pets" << kNameTaken << false;
        QTest::newRow("another playlist") << "Trips" << kNameTaken << false;
        QTest::newRow("slash refused") << "a/b" << kNameRefused << false;
        QTest::newRow("dot-dot refused") << ".." << kNameRefused << false;
        QTest::newRow("cancelled") << QString() << QString() << false;
    }

    void renamePlaylist()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, renamed);
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}, {"Trips", {}}}, "Pets"));
        // Made active before the renaming, so that the check of isActive(name) below shows that
        // the mark moves along to the new name.
        ImageStore::getInstance()->setActive("Pets", true);

        Answers answers({typed, QMessageBox::Ok});
        click("renameToolButton");
        QCOMPARE(answers.seen.value(0), QString("Rename Playlist | Change Playlist name from: Pets"));
        QCOMPARE(answers.seen.value(1), message);

        // The name the photo must be found under in either case. The folder "Pets" must exist
        // exactly when the renaming did not happen.
        const QString name = renamed ? typed : "Pets";
        QVERIFY(QFileInfo::exists(photo(name, "cat.jpg")));
        QCOMPARE(QFileInfo::exists(playlist("Pets")), !renamed);
        QCOMPARE(browser->getSelectedCategory(), name);
        QCOMPARE(browser->label(), "Playlist: " + name);
        QCOMPARE(browser->playlistNames.contains(name), true);
        if (!renamed)
            return;
        QVERIFY(!browser->playlistNames.contains("Pets"));
        // The tile's text has a blank before the name, unlike the label above the grid.
        QCOMPARE(browser->tile(browser->tileRow(name))->titleLabel->text(), " " + name);
        QVERIFY(ImageStore::getInstance()->isActive(name));
        // The playlist is shown afresh under its new name, which is also the stored selection.
        QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), name);
        const QStringList expected = {thumbnailOf(photo(name, "cat.jpg"))};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == expected; }));
    }

    void removePlaylist_data()
    {
        QTest::addColumn<QStringList>("playlists");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("linked"); // "Pets" is a link to a folder of the user's

        QTest::newRow("no") << QStringList {"Pets", "Trips"} << int(QMessageBox::No) << QStringList {"Pets", "Trips"}
                            << false;
        QTest::newRow("yes") << QStringList {"Pets", "Trips"} << int(QMessageBox::Yes) << QStringList {"Trips"}
                             << false;
        // With the only playlist gone there is nothing to select next, which leads to the
        // left.isEmpty() branch of the test.
        QTest::newRow("yes, last one") << QStringList {"Pets"} << int(QMessageBox::Yes) << QStringList() << false;
        QTest::newRow("yes, a linked playlist")
            << QStringList {"Pets", "Trips"} << int(QMessageBox::Yes) << QStringList {"Trips"} << true;
    }

    // A playlist that links to a folder elsewhere loses its link only: the user's photos there stay.
    void removePlaylist()
    {
        QFETCH(QStringList, playlists);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        QFETCH(bool, linked);
        QTemporaryDir own;
        if (linked) {
            // Linked before makePlaylists runs, so that "pets.jpg" is written through the link
            // into the user's folder. The photo in "sub" shows whether the removal went down into
            // that folder.
            QVERIFY(QFile::link(own.path(), playlist("Pets")));
            QVERIFY(PhotoFiles::writeJpeg(own.path() + "/sub/deep.jpg"));
        }
        QMap<QString, QStringList> photos;
        // Each playlist gets one photo named after it, such as "trips.jpg" for "Trips", so the
        // grid's content tells which playlist is shown.
        for (const QString &name : playlists)
            photos.insert(name, {name.toLower() + ".jpg"});
        QVERIFY(makePlaylists(*browser, photos, "Pets"));

        Answers answers({answer});
        click("deleteToolButton");
        // The whole list is compared, so a second dialog after the question would fail the test as
        // well.
        QCOMPARE(answers.seen, QStringList {"Removing a Playlist. | Remove the 'Pets' Playlist and all photos in it?"});
        // QDir::Dirs also lists links that lead to folders, so a "Pets" link left behind would
        // show up here.
        QCOMPARE(QDir(FileLocations::playlistFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), left);
        QCOMPARE(browser->stripNames(), left);
        if (linked) {
            QVERIFY(QFileInfo::exists(own.path() + "/pets.jpg"));
            QVERIFY(QFileInfo::exists(own.path() + "/sub/deep.jpg"));
        }
        if (answer == QMessageBox::No)
            return;
        QVERIFY(!browser->playlistNames.contains("Pets"));
        if (left.isEmpty()) {
            // Nothing is selected, and nothing of the playlist that went is shown.
            QCOMPARE(browser->getSelectedCategory(), QString());
            QCOMPARE(browser->grid()->count(), 0);
            QVERIFY(browser->shownPhotos.isEmpty());
            QCOMPARE(browser->label(), QString("Playlists:"));
            // The key has to be gone, not merely hold an empty name.
            QVERIFY(!Settings::settings->contains("kSelectedPlaylist"));
            // The next start reads the settings file, which must not select the playlist that went.
            QFile stored(Settings::fileName());
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QVERIFY(!stored.readAll().contains("kSelectedPlaylist"));
            // Photos reach the grid with a delay, so an immediate check could miss some that
            // arrive late for the removed playlist.
            QTest::qWait(200);
            QCOMPARE(browser->grid()->count(), 0);
            return;
        }
        // The first remaining playlist is selected and shown.
        QCOMPARE(browser->currentPage, 2);
        // In both rows that get this far "Trips" is the one that remains, which is why the photo
        // expected below is written out.
        QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), left.first());
        const QStringList expected = {thumbnailOf(photo("Trips", "trips.jpg"))};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == expected; }));
    }

    void renameAndRemoveWithoutSelectionDoNothing()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        // Only the tile is deselected; "Pets" is still the stored playlist. The two buttons must
        // therefore go by the tile and not by the setting.
        browser->strip()->clearSelection();
        // With these answers both commands would go through if they asked, so "Pets" would be
        // renamed or removed and the checks below would fail.
        Answers answers({QString("Other"), QMessageBox::Yes});
        click("renameToolButton");
        click("deleteToolButton");
        QTest::qWait(100);
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
    }

    // Play Slideshow without photos leaves no slideshow running on the hidden window, so the next
    // one, on a playlist with photos, starts it.
    void slideshowOfAnEmptyPlaylist()
    {
        QVERIFY(makePlaylists(*browser, {{"Nothing", {}}, {"Pets", {"cat.jpg", "dog.jpg"}}}, "Nothing"));
        auto *window = browser->findChild<ImageWindow *>();
        Answers answers({});
        click("playToolButton");
        QCOMPARE(answers.seen, QStringList {"Playlists | Please add photos to this playlist."});
        QVERIFY(!window->isVisible());
        QVERIFY(!window->slideshowTimer());

        // Before, the grid held the placeholder and the click brought a message. With no entry at
        // all the click brings none, so the number of messages stays at one.
        browser->grid()->clear();
        click("playToolButton");
        QTest::qWait(100);
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(!window->slideshowTimer());

        browser->playlistListClicked_Slot(browser->strip()->item(browser->tileRow("Pets")));
        QVERIFY(waitUntil([&] { return browser->grid()->count() == 2; }));
        click("playToolButton");
        QVERIFY(window->isVisible());
        // The timer exists only while a slideshow runs, so a null timer stands for "not running"
        // in these tests.
        QVERIFY(window->slideshowTimer());
        QVERIFY(window->slideshowTimer()->isActive());
    }

    // The slideshow takes the full photos in grid order; the placeholder gives nothing.
    void slideshowListIsTheGridsPhotos()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}}, "Pets"));
        QStringList expected;
        // The grid's entries name thumbnails; ImageRecord leads from each back to the full photo,
        // and the loop keeps the grid's order.
        for (const QString &info : browser->gridInfos()) {
            ImageRecord record;
            record.setInfo(info);
            expected << record.getOriginalFilepath();
        }
        QCOMPARE(browser->formPlaylistUrlList(), expected);
        // Compared as sets, because it does not matter here which photo comes first; the order was
        // checked just above. This one makes sure that the paths are really those of the two
        // photos.
        QCOMPARE(QSet<QString>(expected.begin(), expected.end()),
            (QSet<QString> {photo("Pets", "cat.jpg"), photo("Pets", "dog.jpg")}));
    }

    // Play Slideshow opens the window on the grid's photos with its slideshow running; a photo's
    // "show" opens it without.
    void slideshowOpensTheWindow()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}}, "Pets"));
        auto *window = browser->findChild<ImageWindow *>();
        QVERIFY(window);
        click("playToolButton");
        QVERIFY(window->isVisible());
        QVERIFY(window->slideshowTimer());
        // Called while the slideshow from the click is still on. The window is then hidden, so
        // that the next isVisible() can only be due to the photo's "show".
        window->startSlideShow_Slot();
        window->hide();

        browser->photoClicked_Slot("Pets", "dog", browser->gridInfos().last(), "show");
        QVERIFY(window->isVisible());
        QVERIFY(!window->slideshowTimer());
    }

    void playlistsButtonRunsTheDialog()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {}}}, "Pets"));
        // Rejecting the dialog lets the click return. The cast is unchecked and holds only while
        // the modal window the button opens is a QDialog.
        AppTest::ModalAnswerer answerer([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        click("playlistSelectionButton");
        QCOMPARE(answerer.windows(), QStringList {"PlaylistsDialog"});
    }

    void screensaver_data()
    {
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<bool>("started");
        QTest::newRow("empty playlist") << QStringList() << false;
        QTest::newRow("with photos") << QStringList {"cat.jpg"} << true;
    }

    // The selected playlist becomes the only active one either way; the screensaver starts only when
    // there is a photo to show, and only where the system has one: here the button is disabled and says
    // why, and the command, reached another way, starts nothing.
    void screensaver()
    {
        QFETCH(QStringList, photos);
        QFETCH(bool, started);
        // "Trips" has a photo and is active, so a command that looked at all active playlists
        // would find something to show in the row where "Chosen" is empty.
        QVERIFY(makePlaylists(*browser, {{"Chosen", photos}, {"Trips", {"sea.jpg"}}}, "Chosen"));
        ImageStore::getInstance()->setActive("Trips", true);
        const int before = commands->commands().size();
        auto *button = browser->findChild<QToolButton *>("screenSaverButton");
        // An empty reason means that the system has a screensaver to start.
        const QString unavailable = MacOS::screenSaverUnavailableReason();
        QCOMPARE(button->isEnabled(), unavailable.isEmpty());
        QCOMPARE(button->toolTip(),
            unavailable.isEmpty() ? QString("Play Screensaver") : "Play Screensaver: " + unavailable);

        Answers answers({});
        // A disabled button ignores clicks, so the slot is called directly to reach the command
        // all the same.
        if (button->isEnabled())
            click("screenSaverButton");
        else
            browser->playScreenSaver_Slot();
        QVERIFY(ImageStore::getInstance()->isActive("Chosen"));
        QVERIFY(!ImageStore::getInstance()->isActive("Trips"));
        QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), QString("Chosen"));
        const QList<QStringList> lines = commands->lines().mid(before);
        // Stays empty unless there is both a photo and a screensaver. Otherwise it holds one line,
        // the program followed by its arguments.
        QList<QStringList> launch;
        if (started && unavailable.isEmpty())
            launch << (QStringList(MacOS::startScreenSaverCommand().program)
                + MacOS::startScreenSaverCommand().arguments);
        QCOMPARE(lines, launch);
        // The message depends on the photos alone: with a photo but no screensaver in the system,
        // nothing starts and nothing is said.
        QCOMPARE(answers.seen.isEmpty(), started);
        if (!started)
            QCOMPARE(answers.seen.first(),
                QString("Play | Select at least one playlist with at least one photo to run the Screensaver."));
    }

    // "Move to" lists every playlist but the stored one (all with none stored); "Delete" deletes the
    // selected photos without asking.
    void contextMenuDeletesTheSelectedPhotos()
    {
        // The playlist named "Delete" gives the "Move to" submenu an entry with the same text as
        // the command, so choosing the wrong one would move the photos instead of deleting them.
        QVERIFY(makePlaylists(
            *browser, {{"Pets", {"cat.jpg", "dog.jpg", "owl.jpg"}}, {"Trips", {}}, {"Delete", {}}}, "Pets"));
        const QStringList infos = browser->gridInfos();
        QStringList offered;
        // Runs while the menu is open inside rightClickImage_Slot. The texts are copied there
        // because the menu need not outlive the call, and `offered` is declared first so that it
        // outlives the lambda that refers to it.
        MenuAnswer menuAnswer([&](QMenu *menu) {
            for (QAction *action : actionNamed(menu, "Move to")->menu()->actions())
                offered << action->text();
            choose(menu, actionNamed(menu, "Delete"));
        });
        // The first and the last are chosen and the middle one stays, which would expose a
        // deletion that lost track of the rows as they shift.
        for (int row : {0, 2})
            browser->grid()->item(row)->setSelected(true);
        browser->rightClickImage_Slot(QPoint(5, 5));

        offered.sort();
        QCOMPARE(offered, (QStringList {"Delete", "Trips"}));
        for (int row : {0, 2}) {
            ImageRecord record;
            record.setInfo(infos[row]);
            QVERIFY(!QFileInfo::exists(record.getOriginalFilepath()));
            QVERIFY(!QFileInfo::exists(record.getThumbnailFilepath()));
        }
        const QStringList kept = {infos[1]};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == kept; }));
    }

    // A move goes to the chosen playlist, also one named "Delete"; one message for all.
    void contextMenuMovesTheSelectedPhotos()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}, {"Delete", {}}}, "Pets"));
        // With no playlist stored, the menu has none to leave out, so it offers "Pets" too,
        // although the photos come from there.
        Settings::settings->remove("kSelectedPlaylist");
        QStringList offered;
        MenuAnswer menuAnswer([&](QMenu *menu) {
            for (QAction *action : actionNamed(menu, "Move to")->menu()->actions())
                offered << action->text();
            chooseMoveTo(menu, "Delete");
        });
        Answers answers({});
        for (int row = 0; row < 2; ++row)
            browser->grid()->item(row)->setSelected(true);
        browser->rightClickImage_Slot(QPoint(5, 5));

        offered.sort();
        QCOMPARE(offered, (QStringList {"Delete", "Pets"}));
        QVERIFY(QFileInfo::exists(photo("Delete", "cat.jpg")));
        QVERIFY(QFileInfo::exists(photo("Delete", "dog.jpg")));
        QVERIFY(!QFileInfo::exists(photo("Pets", "cat.jpg")));
        // The message may come after the slot has returned. The further wait gives a second one
        // time to appear, so that the comparison proves there is one for both photos.
        QVERIFY(waitUntil([&] { return !answers.seen.isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(answers.seen, QStringList {"Playlist | Photo(s) have been moved/added to your Delete Playlist"});
    }

    void contextMenuWithoutSelectionOrChoiceChangesNothing()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        browser->rightClickImage_Slot(QPoint(5, 5));
        QVERIFY(!QApplication::activePopupWidget());

        // Closes the menu without choosing anything, which must leave the selected photo on disk
        // and in the grid.
        MenuAnswer menuAnswer([](QMenu *menu) { menu->close(); });
        browser->grid()->item(0)->setSelected(true);
        browser->rightClickImage_Slot(QPoint(5, 5));
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QCOMPARE(browser->grid()->count(), 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc code has to be included after it.
PANORELL_TEST_MAIN(TestPlaylistCommands)
#include "tst_playlistcommands.moc"
