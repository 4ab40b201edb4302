/*
 * Checks how the strip of playlist tiles takes drags and drops, and how a single tile shows its
 * title and lead image. Drag events are built by hand and handed to the strip through the test
 * helpers, so no real mouse drag runs. Signal spies then record what the strip emits: images for a
 * named playlist, or a folder to copy. Before each test function or data row a fresh browser
 * window is built over an emptied library. Tests that need only the signals first disconnect the
 * strip from that window, so that nothing is copied.
 */
#include "support/panefixture.h"

#include "support/listaccess.h"

#include "components/catalog/cuclickablelabel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

using namespace Pane;
using TestSupport::waitUntil;

namespace {

// The caller owns the result. It has to outlive the events built on it, because Qt's drag events
// keep only a pointer to the data.
QMimeData *uriList(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void dragMove(CAPlayListListWidget *strip, QPoint pos, const QMimeData *data)
{
    QDragMoveEvent event(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    StripAccess::dragMove(strip, &event);
}

} // namespace

class TestPlaylistStrip : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestBrowser> browser;
    std::unique_ptr<CommandRecorder> commands;
    QTemporaryDir outside;

    CAPlayListListWidget *strip() const { return browser->strip(); }

    void addTiles(const QStringList &names)
    {
        for (const QString &name : names)
            browser->newCategory_Slot(false, name, playlist(name), false);
    }

private slots:
    void initTestCase()
    {
        prepareLibrary();
        commands = std::make_unique<CommandRecorder>();
        QVERIFY(outside.isValid());
    }

    // Qt Test runs this before each test function and again before each data row. The library and
    // the selected playlist are reset before the browser is built, so that initialize() does not
    // start from what an earlier test left.
    void init()
    {
        emptyLibrary();
        Settings::set("kSelectedPlaylist", "none");
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
    }

    void cleanup()
    {
        // Cleared before the browser is destroyed, so that the global pointer never refers to a
        // dead window.
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // The tile under the pointer: the pointer's cell plus the tiles scrolled out on the left, each
    // change reported once; space beyond the last tile selects nothing.
    void dragSelectsTheTileUnderThePointer()
    {
        // A bare strip without the browser. Cells are 118 x 98 and the view is 110 high, so the
        // top-to-bottom flow fits one tile before it wraps: each column holds one tile.
        CAPlayListListWidget view;
        view.setFlow(QListView::TopToBottom);
        view.setWrapping(true);
        view.setGridSize(QSize(118, 98));
        view.setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        view.resize(600, 110);
        for (int i = 0; i < 12; ++i) {
            auto *item = new QListWidgetItem(&view);
            item->setSizeHint(QSize(118, 98));
            item->setData(CABrowser::InfoRole, QString("list %1").arg(i));
        }
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.horizontalScrollBar()->setValue(3);
        QCOMPARE(view.horizontalScrollBar()->value(), 3);

        QSignalSpy selected(&view, &CAPlayListListWidget::selectCategory_Signal);
        std::unique_ptr<QMimeData> data(uriList({QUrl("file:///x.jpg")}));
        QDragEnterEvent enter(QPoint(250, 40), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        // Starts unaccepted, and the view gets a stale row 7, so the checks below show that the
        // handler itself accepts the drag and resets lastDragRow to -1.
        enter.setAccepted(false);
        view.lastDragRow = 7;
        StripAccess::dragEnter(&view, &enter);
        QCOMPARE(view.lastDragRow, -1);
        QVERIFY(enter.isAccepted());
        dragMove(&view, QPoint(250, 40), data.get());
        QCOMPARE(view.horizontalScrollBar()->value(), 3);
        // 250 / 118 and 300 / 118 both give column 2, and with three tiles scrolled out that is
        // row 5. The second move stays in the same cell, so it must not report the row again.
        dragMove(&view, QPoint(300, 60), data.get());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toModelIndex().row(), 5);
        QCOMPARE(view.selectedItems(), QList<QListWidgetItem *> {view.item(5)});
        QCOMPARE(view.lastDragRow, 5);

        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        // 590 / 118 is column 5; with the bar at its end that lies past row 11, the last tile.
        // lastDragRow follows the pointer there, but no signal goes out and tile 5 stays selected.
        dragMove(&view, QPoint(590, 40), data.get());
        QVERIFY(view.lastDragRow >= 12);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(view.selectedItems(), QList<QListWidgetItem *> {view.item(5)});
    }

    // A drop goes to the selected tile (row 0 when none is); without a tile the name is empty.
    void photoDropGoesToTheSelectedTile_data()
    {
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<QString>("target");
        QTest::newRow("selected tile") << QStringList {"A", "B", "C"} << 2 << "C";
        QTest::newRow("none selected") << QStringList {"A", "B"} << -1 << "A";
        QTest::newRow("empty strip") << QStringList() << -1 << "";
    }

    void photoDropGoesToTheSelectedTile()
    {
        QFETCH(QStringList, tiles);
        QFETCH(int, selected);
        QFETCH(QString, target);
        addTiles(tiles);
        // The spy still hears the signal. Without this cut the window would get it too, with two
        // paths that the test never made.
        strip()->disconnect(browser.get());
        if (selected >= 0)
            strip()->item(selected)->setSelected(true);
        QSignalSpy added(strip(), &CAPlayListListWidget::addImagesToUser_Signal);
        const QList<QUrl> urls = {QUrl("file:///tmp/one.jpg"), QUrl("file:///tmp/two.jpg")};
        std::unique_ptr<QMimeData> data(uriList(urls));
        QVERIFY(drop(strip(), data.get()));
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().at(0).toString(), target);
        QCOMPARE(added.first().at(1).value<QList<QUrl>>(), urls);
        QCOMPARE(strip()->lastDragRow, -1);
    }

    void dropsThatBringNothing()
    {
        addTiles({"A"});
        QSignalSpy added(strip(), &CAPlayListListWidget::addImagesToUser_Signal);
        QSignalSpy folders(strip(), &CAPlayListListWidget::addFolderToUser_Signal);
        QMimeData text;
        text.setText("just text");
        QVERIFY(!drop(strip(), &text));
        std::unique_ptr<QMimeData> empty(uriList({}));
        // The drag now offers a URI list that holds no URL. The result of this drop is left open;
        // what counts is that neither signal is sent.
        empty->setData("text/uri-list", QByteArray());
        drop(strip(), empty.get());
        QCOMPARE(added.count() + folders.count(), 0);
    }

    // A folder drop asks first; only the first URL counts, and it names the folder without a trailing
    // separator, which would leave the new playlist without a name.
    void folderDrop_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("yes") << int(QMessageBox::Yes) << "/First";
        QTest::newRow("no") << int(QMessageBox::No) << "/First";
        QTest::newRow("yes, folder named with a trailing separator") << int(QMessageBox::Yes) << "/First/";
    }

    void folderDrop()
    {
        QFETCH(int, answer);
        QFETCH(QString, dropped);
        addTiles({"A"});
        QVERIFY(QDir().mkpath(outside.path() + "/First"));
        QVERIFY(QDir().mkpath(outside.path() + "/Second"));
        QSignalSpy added(strip(), &CAPlayListListWidget::addImagesToUser_Signal);
        QSignalSpy folders(strip(), &CAPlayListListWidget::addFolderToUser_Signal);
        std::unique_ptr<QMimeData> data(
            uriList({QUrl::fromLocalFile(outside.path() + dropped), QUrl::fromLocalFile(outside.path() + "/Second")}));
        // The strip's signal reaches the main window, which would copy the folder; that is not at test here.
        strip()->disconnect(browser.get());
        Answers answers({answer});
        QVERIFY(drop(strip(), data.get()));
        QCOMPARE(answers.seen, QStringList {"Copy to Playlist. | Copy these photos to a new Playlist?"});
        QCOMPARE(added.count(), 0);
        QCOMPARE(folders.count(), answer == QMessageBox::Yes ? 1 : 0);
        // QDir::absolutePath() has no trailing separator, so the rows with "/First" and "/First/"
        // expect the same string.
        if (answer == QMessageBox::Yes)
            QCOMPARE(folders.first().first().toString(), QDir(outside.path() + "/First").absolutePath());
    }

    // The photo the page announced replaces the page's own drag data, once, and only in a drop of a
    // drag out of the page: any other drag, the next drag entering, forgets it.
    void pageDragUsesTheAnnouncedUrl()
    {
        addTiles({"A"});
        strip()->disconnect(browser.get());
        QSignalSpy added(strip(), &CAPlayListListWidget::addImagesToUser_Signal);
        const QString announced = "https://photos.example/p/abc-256x144.jpg";
        const QUrl own("https://photos.example/page-own.png");
        std::unique_ptr<QMimeData> data(uriList({own}));
        QObject *page = browser->webView();
        browser->nextDropUrl(announced);
        QVERIFY(drop(strip(), data.get(), {10, 10}, page));
        QVERIFY(drop(strip(), data.get(), {10, 10}, page));
        browser->nextDropUrl(announced);
        QVERIFY(drop(strip(), data.get(), {10, 10}, browser->grid()));
        QVERIFY(drop(strip(), data.get(), {10, 10}, page));
        browser->nextDropUrl(announced);
        QVERIFY(drop(strip(), data.get()));
        // No drop follows here: the entering drag alone has to clear the announcement.
        browser->nextDropUrl(announced);
        QDragEnterEvent enter({10, 10}, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        StripAccess::dragEnter(strip(), &enter);
        QVERIFY(strip()->pendingDropUrl.isEmpty());
        // Of the five drops only the first brings the announced URL. The second finds it used up,
        // the third comes from the grid, the fourth from the page but after that grid drag, and
        // the fifth has no source given.
        QCOMPARE(added.count(), 5);
        QCOMPARE(added.at(0).at(1).value<QList<QUrl>>(), QList<QUrl> {QUrl(announced)});
        for (int i = 1; i < added.count(); ++i)
            QCOMPARE(added.at(i).at(1).value<QList<QUrl>>(), QList<QUrl> {own});
        QVERIFY(strip()->pendingDropUrl.isEmpty());
    }

    // Grid photos carry their info strings as scheme-less URLs, in the order given, and a drop of them
    // on a tile moves them into its playlist.
    void gridPhotosDroppedOnATileAreMoved()
    {
        for (const QString &file : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(PhotoFiles::writeJpeg(photo("Pets", file)));
        QVERIFY(QDir().mkpath(playlist("Trips")));
        Settings::set("kSelectedPlaylist", "Pets");
        QVERIFY(listPlaylists(*browser, {"Pets", "Trips"}));
        QVERIFY(waitUntil([&] { return browser->grid()->count() == 3; }));
        Settings::set("cabrowser_move_feedback", false);

        // Taken out of grid order, so that drag data sorted by row would not match the items
        // below.
        QList<QListWidgetItem *> items;
        for (int row : {2, 0, 1})
            items << browser->grid()->item(row);
        std::unique_ptr<QMimeData> data(dragDataOf(browser->grid(), items));
        QCOMPARE(data->formats(), QStringList {"text/uri-list"});
        QCOMPARE(data->urls().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(data->urls()[i].path(QUrl::FullyDecoded), items[i]->data(CABrowser::InfoRole).toString());
            QVERIFY(data->urls()[i].scheme().isEmpty());
        }

        strip()->clearSelection();
        strip()->item(browser->tileRow("Trips"))->setSelected(true);
        QVERIFY(drop(strip(), data.get()));
        for (const QString &file : {"a.jpg", "b.jpg", "c.jpg"}) {
            QVERIFY(QFileInfo::exists(photo("Trips", file)));
            QVERIFY(!QFileInfo::exists(photo("Pets", file)));
        }
        // The grid may catch up only after the drop has returned, hence the wait. An emptied
        // playlist shows as one entry with the info "empty-flag".
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));
    }

    void stripDragDataNamesThePlaylists()
    {
        addTiles({"A", "Two Words"});
        // Row 1 is handed over before row 0, and the URLs keep that order. Each playlist name
        // forms a whole URL by itself, without scheme or folder.
        std::unique_ptr<QMimeData> data(StripAccess::mimeDataOf(strip(), {strip()->item(1), strip()->item(0)}));
        QCOMPARE(data->urls(), (QList<QUrl> {QUrl("Two Words", QUrl::TolerantMode), QUrl("A")}));
    }

    // The constructor cuts a title longer than 42 characters: 43 become 42 plus "...". setTitle()
    // does not cut but puts a space in front. playlistName holds the full name either way, so the
    // label's text cannot stand in for it.
    void tileTitle()
    {
        const QString long43 = QString(43, 'x');
        CAPlaylistItemWidget tile(nullptr, long43, QString());
        QCOMPARE(tile.titleLabel->text(), QString(42, 'x') + "...");
        QCOMPARE(tile.playlistName, long43);
        tile.setTitle(long43 + "y");
        QCOMPARE(tile.titleLabel->text(), " " + long43 + "y");
        QCOMPARE(tile.playlistName, long43 + "y");
        CAPlaylistItemWidget exact(nullptr, QString(42, 'x'), QString());
        QCOMPARE(exact.titleLabel->text(), QString(42, 'x'));
    }

    // The first lead image stays until cleared or forced.
    void tileLeadImage()
    {
        const QString red = outside.path() + "/red.jpg";
        const QString blue = outside.path() + "/blue.jpg";
        QVERIFY(PhotoFiles::writeJpeg(red, QSize(200, 100), Qt::red));
        QVERIFY(PhotoFiles::writeJpeg(blue, QSize(200, 100), Qt::blue));
        CAPlaylistItemWidget tile(nullptr, "A", QString());
        const QImage empty = tile.imageLabel->pixmap()->toImage();
        QCOMPARE(empty, QImage(":/images/ic_empty_playlist.png").convertToFormat(empty.format()));
        // Each photo is one plain colour, so a single pixel inside the scaled picture tells them
        // apart; the limit of 200 leaves room for JPEG loss.
        auto shownRed = [&] { return QColor(tile.imageLabel->pixmap()->toImage().pixel(40, 40)).red() > 200; };

        tile.setImage(red, false);
        // Set when the image is asked for, not when it has been read, so true does not mean that
        // the photo is on show yet.
        QVERIFY(tile.hasImage);
        // Read in the background: the empty-playlist picture stays until the lead image comes.
        QCOMPARE(tile.imageLabel->pixmap()->toImage(), empty);
        TestSupport::waitForImages();
        // Expanded to cover 98x98: a 2:1 photo is 98 high.
        QCOMPARE(tile.imageLabel->pixmap()->height(), 98);
        // 200 x 100 scaled to a height of 98 is 196 wide.
        QVERIFY(tile.imageLabel->pixmap()->width() >= 98);
        tile.setImage(blue, false);
        TestSupport::waitForImages();
        QVERIFY(shownRed());
        tile.setImage(blue, true);
        TestSupport::waitForImages();
        QVERIFY(!shownRed());
        tile.clearImage();
        QVERIFY(!tile.hasImage);
        tile.setImage(red, false);
        TestSupport::waitForImages();
        QVERIFY(shownRed());
        // Only the lead image asked for last is shown, whichever is read first.
        tile.setImage(blue, true);
        tile.setImage(red, true);
        TestSupport::waitForImages();
        QVERIFY(shownRed());
        // An unreadable file still counts as shown.
        tile.clearImage();
        tile.setImage(outside.path() + "/missing.jpg", false);
        QVERIFY(tile.hasImage);
    }

    void clickableLabelReportsTheRelease()
    {
        // The click is a press and a release at the label's centre; together they must give one
        // signal.
        CUClickableLabel label(QString(), nullptr);
        label.resize(50, 50);
        QSignalSpy clicked(&label, &CUClickableLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }
};

PANORELL_TEST_MAIN(TestPlaylistStrip)
#include "tst_playliststrip.moc"
