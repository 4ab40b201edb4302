/*
 * Drives the playlist dialogs and their model with simulated keys and clicks, then compares what
 * they show with the flags in ImageStore. A dialog blocks while it is open, so a test queues its
 * steps first, starts the dialog, and checks the collected readings after it has closed. The
 * folders are built once for the whole run. The store is a single shared instance, so its flags
 * are cleared before every test.
 */
#include "components/catalog/addtoplaylistdialog.h"
#include "components/catalog/playlistsdialog.h"
#include "components/catalog/playlistsmodel.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"

#include "components/catalog/imagestore.h"
#include "core/filelocations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>

// Qt Test runs the private slots as tests, which is why the helpers stand in a plain private
// section.
class TestPlaylistDialogs : public QObject
{
    Q_OBJECT

private:
    // The order matters: it gives the rows that toggleRow() addresses, so 0 is Empty, 1 is Full
    // and 2 is Gone.
    const QStringList names {"Empty", "Full", "Gone"};

    // Runs `steps` inside the dialog's own modal loop, which the caller then starts.
    static void whileRunning(std::function<void()> steps) { QTimer::singleShot(0, steps); }

    // Closes the dialog, so it must be the last queued step; without it the modal loop would not
    // end and the test would hang.
    static void clickButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>("buttonBox")->button(which), Qt::LeftButton);
    }

    // Space on a row's cell flips its check box, as a click on the box does.
    static void toggleRow(QDialog *dialog, int row)
    {
        auto *table = dialog->findChild<QTableView *>("tableView");
        // The key press acts on the current index, so the row has to be made current before Space
        // is sent.
        table->setCurrentIndex(table->model()->index(row, 0));
        QTest::keyClick(table, Qt::Key_Space);
    }

    static QString notice(QDialog *dialog) { return dialog->findChild<QLabel *>("noticeLabel")->text(); }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        FileLocations::createStructure();
        // Gone gets no folder, which leaves one name with an empty folder, one with two photos and
        // one with nothing on disk.
        QDir().mkpath(FileLocations::playlistFolder + "/Empty");
        QVERIFY(PhotoFiles::writeJpeg(FileLocations::playlistFolder + "/Full/a.jpg"));
        QVERIFY(PhotoFiles::writeJpeg(FileLocations::playlistFolder + "/Full/b.jpg"));
    }

    void init()
    {
        // Qt Test calls init() before each data row too. A flag left on by an earlier test would
        // change the first notice and the initial check states.
        for (const QString &name : names)
            ImageStore::getInstance()->setActive(name, false);
    }

    void addToPlaylistChoice_data()
    {
        QTest::addColumn<QStringList>("playlists");
        QTest::addColumn<int>("downPresses");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("category");
        QTest::newRow("first") << QStringList {"Travel", "Family"} << 0 << true << int(QDialog::Accepted) << "Travel";
        QTest::newRow("second") << QStringList {"Travel", "Family"} << 1 << true << int(QDialog::Accepted) << "Family";
        // Two presses go from index 0 to index 2, the second Travel, so a repeated name keeps its
        // own entry.
        QTest::newRow("listed twice") << QStringList {"Travel", "Family", "Travel"} << 2 << true
                                      << int(QDialog::Accepted) << "Travel";
        // The choice outlives a cancel: getCategory() still returns Family, so a caller has to
        // look at the result of exec() before using it.
        QTest::newRow("cancelled") << QStringList {"Travel", "Family"} << 1 << false << int(QDialog::Rejected)
                                   << "Family";
        // With no entries the Down key has nowhere to go, and OK still accepts, so an accepted
        // dialog can return an empty name.
        QTest::newRow("no playlists") << QStringList() << 1 << true << int(QDialog::Accepted) << "";
    }

    void addToPlaylistChoice()
    {
        QFETCH(QStringList, playlists);
        QFETCH(int, downPresses);
        QFETCH(bool, ok);
        QFETCH(int, result);
        QFETCH(QString, category);

        QWidget mainWindow;
        AddToPlaylistDialog dialog(&mainWindow);
        QCOMPARE(dialog.windowTitle(), QString("Add to Playlist"));
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        for (const QString &name : playlists)
            dialog.addCategory(name);

        // Filled by reference from the queued steps. That works because exec() returns before this
        // variable goes out of scope.
        QStringList entries;
        whileRunning([&] {
            auto *combo = dialog.findChild<QComboBox *>("comboBox");
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            // Counts from the first entry, which is current when the dialog opens: 0 presses give
            // Travel, 1 gives Family.
            for (int i = 0; i < downPresses; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            clickButton(&dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(entries, playlists);
        QCOMPARE(dialog.getCategory(), category);
    }

    // The notice follows every check; each check is in the store before the dialog closes.
    void checksReachTheStoreAndTheNotice()
    {
        QWidget mainWindow;
        PlaylistsDialog dialog(&mainWindow, names);
        QCOMPARE(dialog.windowTitle(), QString("Playlists"));
        QStringList notices;
        QList<bool> fullActiveWhileOpen;
        whileRunning([&] {
            notices << notice(&dialog);
            toggleRow(&dialog, 0); // Empty on
            notices << notice(&dialog);
            toggleRow(&dialog, 1); // Full on
            notices << notice(&dialog);
            // Read while the dialog is still open, which shows that a check is written at once and
            // does not wait for OK.
            fullActiveWhileOpen << ImageStore::getInstance()->isActive("Full");
            toggleRow(&dialog, 1); // Full off
            toggleRow(&dialog, 0); // Empty off
            notices << notice(&dialog);
            // A playlist without a folder still counts as one chosen.
            toggleRow(&dialog, 2);
            notices << notice(&dialog);
            clickButton(&dialog, QDialogButtonBox::Ok);
        });
        // The steps run inside this call, so the lists compared below are complete once it
        // returns.
        dialog.present();

        // The five readings belong to these states: nothing checked, Empty alone, Empty with Full,
        // nothing again, Gone alone.
        QCOMPARE(notices,
            (QStringList {"Please select at least one playlist.", "Please select a playlist with photos in it.", "",
                "Please select at least one playlist.", "Please select a playlist with photos in it."}));
        QCOMPARE(fullActiveWhileOpen, QList<bool> {true});
        // OK was accepted although the last notice was not empty, so the notice informs but does
        // not block.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // What the dialog chose is what the next start reads.
        ImageStore reread(FileLocations::panorellFolder + "/active.xml", [] { return false; });
        // The second store is built on active.xml, so these flags come from the file and not from
        // the shared instance's memory.
        QVERIFY(!reread.isActive("Empty"));
        QVERIFY(!reread.isActive("Full"));
        QVERIFY(reread.isActive("Gone"));
    }

    void onlyTheCheckStateIsWritten()
    {
        // Set before the model is built, so both Full rows start out checked.
        ImageStore::getInstance()->setActive("Full", true);
        PlaylistsModel model(nullptr, {"Full", "Empty", "Full"});
        QCOMPARE(model.rowCount(QModelIndex()), 3);
        QCOMPARE(model.columnCount(QModelIndex()), 1);
        // A name listed twice is two rows over the one flag.
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);

        QSignalSpy changed(&model, &PlaylistsModel::playlistsChanged_Signal);
        // A text edit reports success yet changes nothing: the name, the store and the signal
        // count all stay as they were.
        QVERIFY(model.setData(model.index(0, 0), "Renamed", Qt::EditRole));
        QCOMPARE(model.index(0, 0).data().toString(), QString("Full"));
        QVERIFY(ImageStore::getInstance()->isActive("Full"));
        QVERIFY(!ImageStore::getInstance()->isActive("Renamed"));
        QCOMPARE(changed.count(), 0);

        QSignalSpy completed(&model, &PlaylistsModel::editCompleted);
        // Unchecks the second Full row; the first one must follow, since both read the same flag.
        QVERIFY(model.setData(model.index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!ImageStore::getInstance()->isActive("Full"));
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toBool(), false);
        // This spy has been counting since before the text edit, so the one signal comes from the
        // uncheck.
        QCOMPARE(changed.count(), 1);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below it.
PANORELL_TEST_MAIN(TestPlaylistDialogs)
#include "tst_playlistdialogs.moc"
