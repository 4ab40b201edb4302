/*
 * Exercises the drag, drop and focus handling of the playlist views, and a tool button that
 * swallows clicks. Each test gets a new model of five rows and a view on it; the drag tests build
 * Qt events by hand and pass them straight to the protected handlers, so no real drag runs.
 * Results are read from the selection, from lastDragRow and from the signals caught by QSignalSpy.
 * Entering a drag sets lastDragRow to -1, after which a row already selected is reported again,
 * and a taken drop sets it to -1 as well.
 */
#include "support/apptest.h"
#include "support/programstate.h"

#include "components/catalog/atoolbutton.h"
#include "components/catalog/caowneritemmodel.h"
#include "components/catalog/caownerlistview.h"
#include "core/corestate.h"

#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QStringList kPlaylists {"Beach", "Lakes", "Peaks", "Towns", "Woods"};

// The view's drag handlers, as the view's drag and drop machinery calls them. They are protected:
// reached through pointers to members, so that the view is not cast to a class it is not an object of.
struct OwnerAccess : CAOwnerListView
{
    using CAOwnerListView::dragEnterEvent;
    using CAOwnerListView::dragMoveEvent;
    using CAOwnerListView::dropEvent;
    using CAOwnerListView::focusInEvent;
};

QMimeData *uriList(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Gives the row when exactly one is selected, -1 for none, and a lower number for several, such as
// -3 for two. A multiple selection therefore never equals a real row or the -1 that the tests use
// for none.
int selectedRow(const QAbstractItemView *view)
{
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.first().row() : -selected.size() - 1;
}

} // namespace

class TestOwnerListView : public QObject
{
    Q_OBJECT

private:
    QWidget mainWindow;
    // The view uses the model without owning it, so it is declared after the model and reset first
    // in cleanup().
    std::unique_ptr<CAOwnerItemModel> model;
    std::unique_ptr<CAOwnerListView> view;
    QTemporaryDir outside;
    QMimeData dragData;

    void dragMove(int y)
    {
        // Only y chooses the row; x stays at 10, inside it. The pointer taken through OwnerAccess
        // has the type of the class that declares the handler, so it applies to a plain
        // CAOwnerListView and still calls virtually.
        QDragMoveEvent event(QPoint(10, y), Qt::CopyAction | Qt::MoveAction, &dragData, Qt::LeftButton, {});
        (view.get()->*&OwnerAccess::dragMoveEvent)(&event);
    }
    void dragEnter()
    {
        QDragEnterEvent event(QPoint(10, 0), Qt::CopyAction | Qt::MoveAction, &dragData, Qt::LeftButton, {});
        (view.get()->*&OwnerAccess::dragEnterEvent)(&event);
    }
    // Drops `data`; returns whether the view took it as a copy.
    bool drop(const QMimeData *data)
    {
        QDropEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        // Starts refused, so acceptance can only come from the handler. Copy and move are both
        // offered, which is why the chosen action is checked as well.
        event.setAccepted(false);
        (view.get()->*&OwnerAccess::dropEvent)(&event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        CoreState::mainWindow = &mainWindow;
        QVERIFY(outside.isValid());
        dragData.setUrls({QUrl::fromLocalFile("/photos/a.jpg")});
    }

    void init()
    {
        model = std::make_unique<CAOwnerItemModel>();
        for (const QString &name : kPlaylists) {
            auto *item = new QStandardItem(name);
            item->setSizeHint(QSize(200, CAOwnerListView::kRowHeight));
            model->appendRow(item);
        }
        view = std::make_unique<CAOwnerListView>(nullptr);
        view->setModel(model.get());
        view->resize(200, 200);
    }

    void cleanup()
    {
        view.reset();
        model.reset();
    }

    // Moving down pixel by pixel, each row is selected alone and reported once, when the pointer
    // reaches it; below the last row nothing changes.
    void dragDownSelectsEachRowOnce()
    {
        QSignalSpy selected(view.get(), &CAOwnerListView::selectCategory_Signal);
        dragEnter();
        QList<int> rowAt;
        // Goes two row heights past the last row, seven in all for five rows. Entry y of rowAt
        // holds the selection after the move to y, so the first and last pixel of each row can be
        // checked below.
        for (int y = 0; y < CAOwnerListView::kRowHeight * (kPlaylists.size() + 2); ++y) {
            dragMove(y);
            rowAt << selectedRow(view.get());
        }
        QCOMPARE(selected.count(), kPlaylists.size());
        for (int row = 0; row < kPlaylists.size(); ++row) {
            QCOMPARE(selected.at(row).first().toModelIndex().row(), row);
            QCOMPARE(rowAt.at(row * CAOwnerListView::kRowHeight), row);
            QCOMPARE(rowAt.at(row * CAOwnerListView::kRowHeight + CAOwnerListView::kRowHeight - 1), row);
        }
        QCOMPARE(rowAt.last(), kPlaylists.size() - 1);
        QCOMPARE(view->currentIndex().row(), kPlaylists.size() - 1);

        // Back onto a row; a new drag reports the row it starts on again.
        dragMove(45);
        QCOMPARE(selected.count(), kPlaylists.size() + 1);
        QCOMPARE(selectedRow(view.get()), 2);
        dragMove(45);
        QCOMPARE(selected.count(), kPlaylists.size() + 1);
        dragEnter();
        QCOMPARE(view->lastDragRow, -1);
        // Row 2 is still selected, yet it is reported: the reset by dragEnter() decides, not the
        // selection.
        dragMove(45);
        QCOMPARE(selected.count(), kPlaylists.size() + 2);
    }

    // Files go to the selected row's playlist by its name, the first row when none is selected; only
    // a URL list is taken. The model's own drag data is not one.
    void drop_data()
    {
        QTest::addColumn<QString>("kind"); // "files", "text", "rows"
        QTest::addColumn<int>("selectedBefore"); // -1: nothing selected
        QTest::addColumn<QString>("playlist"); // empty: nothing added
        QTest::newRow("files on the selected row") << "files" << 3 << "Towns";
        QTest::newRow("files, nothing selected") << "files" << -1 << "Beach";
        QTest::newRow("plain text") << "text" << 3 << "";
        QTest::newRow("rows of the model") << "rows" << 1 << "";
    }

    // Shares its name with the helper that takes QMimeData. Qt Test runs this one because it is a
    // private slot, and the call with an argument picks the helper.
    void drop()
    {
        QFETCH(QString, kind);
        QFETCH(int, selectedBefore);
        QFETCH(QString, playlist);
        if (selectedBefore >= 0)
            view->selectionModel()->select(model->index(selectedBefore, 0), QItemSelectionModel::ClearAndSelect);
        // A marker that differs from each row selected here: it must survive a refused drop and
        // become -1 after a taken one.
        view->lastDragRow = 4;
        // Neither file is created here, and one URL is remote; both are expected to be passed on
        // unchanged and in order.
        const QList<QUrl> files {QUrl::fromLocalFile(outside.path() + "/a.jpg"), QUrl("http://host/b.jpg")};
        std::unique_ptr<QMimeData> data;
        if (kind == "files") {
            data.reset(uriList(files));
        } else if (kind == "text") {
            data = std::make_unique<QMimeData>();
            data->setText(files.first().toString());
        } else {
            data.reset(model->mimeData({model->index(0, 0)}));
            QCOMPARE(data->formats(), QStringList {"image/x-text"});
        }
        // Created after the selection above, so the spies record only what the drop emits. The
        // `selected` spy must stay empty even when the drop itself selects row 0.
        QSignalSpy added(view.get(), &CAOwnerListView::addImagesToUser_Signal);
        QSignalSpy folders(view.get(), &CAOwnerListView::addFolderToUser_Signal);
        QSignalSpy selected(view.get(), &CAOwnerListView::selectCategory_Signal);

        QCOMPARE(drop(data.get()), !playlist.isEmpty());
        QCOMPARE(folders.count(), 0);
        QCOMPARE(selected.count(), 0);
        if (playlist.isEmpty()) {
            QCOMPARE(added.count(), 0);
            QCOMPARE(view->lastDragRow, 4);
            QCOMPARE(selectedRow(view.get()), selectedBefore);
        } else {
            QCOMPARE(added.count(), 1);
            QCOMPARE(added.first().at(0).toString(), playlist);
            QCOMPARE(added.first().at(1).value<QList<QUrl>>(), files);
            QCOMPARE(view->lastDragRow, -1);
            QCOMPARE(selectedRow(view.get()), kPlaylists.indexOf(playlist));
            QCOMPARE(view->currentIndex().row(), kPlaylists.indexOf(playlist));
        }
    }

    // A folder asks first and goes to a new playlist on Yes; only the first URL counts.
    void folderDrop_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }

    void folderDrop()
    {
        QFETCH(int, answer);
        QVERIFY(QDir().mkpath(outside.path() + "/Trip"));
        // The folder comes first with a trailing slash, and the signal is expected to carry its
        // path without one. The file behind it must not be added.
        std::unique_ptr<QMimeData> data(
            uriList({QUrl::fromLocalFile(outside.path() + "/Trip/"), QUrl::fromLocalFile(outside.path() + "/a.jpg")}));
        QSignalSpy added(view.get(), &CAOwnerListView::addImagesToUser_Signal);
        QSignalSpy folders(view.get(), &CAOwnerListView::addFolderToUser_Signal);
        QStringList asked;
        // The box is answered while drop() is still running, so the answerer has to be in place
        // before the call. A failed QVERIFY in the lambda leaves only the lambda.
        AppTest::ModalAnswerer answerer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked << box->text() + " | " + box->informativeText();
            box->button(QMessageBox::StandardButton(answer))->click();
        });

        // The drop is taken on No as well; only the folder signal depends on the answer.
        QVERIFY(drop(data.get()));
        QCOMPARE(asked, QStringList {"Copy to Playlist. | Copy these photos to a new Playlist?"});
        QCOMPARE(added.count(), 0);
        QCOMPARE(folders.count(), answer == QMessageBox::Yes ? 1 : 0);
        if (answer == QMessageBox::Yes)
            QCOMPARE(folders.first().first().toString(), QDir(outside.path() + "/Trip").absolutePath());
    }

    // Taking the focus reports the selected playlist again, in both views.
    void focusReportsTheSelection_data()
    {
        QTest::addColumn<bool>("catalogView");
        QTest::addColumn<int>("selectedRow"); // -1: nothing selected
        QTest::newRow("owner view") << false << 2;
        QTest::newRow("owner view, nothing selected") << false << -1;
        QTest::newRow("catalog view") << true << 4;
        QTest::newRow("catalog view, nothing selected") << true << -1;
    }

    void focusReportsTheSelection()
    {
        QFETCH(bool, catalogView);
        // Hides the free function selectedRow() within this test.
        QFETCH(int, selectedRow);
        CACatalogListView catalog(nullptr);
        catalog.setModel(model.get());
        QListView *list = catalogView ? static_cast<QListView *>(&catalog) : view.get();
        if (selectedRow >= 0)
            list->selectionModel()->select(model->index(selectedRow, 0), QItemSelectionModel::ClearAndSelect);
        list->show();
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list));
        // Showing and activating the window may already have given the view the focus. Dropping it
        // here and creating the spy afterwards makes setFocus() a real change and the only one
        // counted.
        list->clearFocus();

        std::unique_ptr<QSignalSpy> spy(catalogView
                ? new QSignalSpy(&catalog, &CACatalogListView::selectCategory_Signal)
                : new QSignalSpy(view.get(), &CAOwnerListView::selectCategory_Signal));
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(spy->count(), selectedRow >= 0 ? 1 : 0);
        if (selectedRow >= 0)
            QCOMPARE(spy->first().first().toModelIndex(), model->index(selectedRow, 0));
    }

    // A click on the button is never a click, where a plain tool button counts it.
    void toolButtonIgnoresClicks()
    {
        QWidget window;
        auto *button = new AToolButton(&window);
        // The plain button is the control: it proves that a simulated click arrives, so zero
        // signals from the other one are its own doing. Both are made checkable because a real
        // click would also toggle the state.
        auto *plain = new QToolButton(&window);
        for (QToolButton *b : {static_cast<QToolButton *>(button), plain}) {
            b->setText("Go");
            b->setCheckable(true);
        }
        plain->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QSignalSpy pressed(button, &QAbstractButton::pressed);
        QSignalSpy plainClicked(plain, &QAbstractButton::clicked);

        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(plain, Qt::LeftButton);

        QCOMPARE(plainClicked.count(), 1);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(pressed.count(), 0);
        QVERIFY(!button->isChecked());
    }
};

PANORELL_TEST_MAIN(TestOwnerListView)
#include "tst_ownerlistview.moc"
