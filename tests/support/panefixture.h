#pragma once

#include "components/catalog/calocalimages.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/imagestore.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/progressdialog.h"
#include "core/settings.h"
#include "support/apptest.h"
#include "support/commandrecorder.h"
#include "support/listaccess.h"
#include "support/photofiles.h"
#include "support/programstate.h"
#include "support/testbrowser.h"
#include "support/waiting.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <memory>

namespace Pane {

inline QString playlist(const QString &name)
{
    return FileLocations::playlistFolder + "/" + name;
}

inline QString photo(const QString &name, const QString &file)
{
    return playlist(name) + "/" + file;
}

inline QString thumbnailOf(const QString &path)
{
    ImageRecord record;
    record.setInfo(path);
    return record.getThumbnailFilepath();
}

// The folders and settings of an empty library, and the workers that feed the pane.
inline void prepareLibrary()
{
    TestSupport::prepareFoldersAndSettings();
    CALocalImages::getInstance()->start();
    CAPlaylistLeadImage::getInstance()->start();
    // The busy dialog is made once, as the child of the main window of the moment; each test has a
    // window of its own, so it is made before any of them.
    ProgressDialog::getInstance();
}

inline void emptyLibrary()
{
    QDir(FileLocations::playlistFolder).removeRecursively();
    QDir(FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache).removeRecursively();
    QDir().mkpath(FileLocations::playlistFolder);
    Settings::settings->remove("kSelectedPlaylist");
    Settings::settings->remove("kCurrentWallpaper");
    Settings::set("cabrowser_move_feedback", true);
}

// Lists the playlist folder into the strip and waits until its tiles are `names`, in any order.
inline bool listPlaylists(TestBrowser &browser, const QStringList &names)
{
    QStringList expected = names;
    expected.sort();
    auto listed = [&] {
        QStringList shown = browser.stripNames();
        shown.sort();
        return shown == expected;
    };
    // A listing the previous test asked for may still be under way and bring its folders; the
    // lister merges requests into it, so a strip that does not match is listed once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        browser.refreshPlaylists();
        if (TestSupport::waitUntil(listed))
            return true;
    }
    return false;
}

// Playlists made on disk with real photos and listed; `selected` is the stored and selected one, its
// photos (or its placeholder) in the grid.
inline bool makePlaylists(TestBrowser &browser, const QMap<QString, QStringList> &photos, const QString &selected)
{
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        if (!QDir().mkpath(playlist(it.key())))
            return false;
        for (const QString &file : it.value()) {
            if (!PhotoFiles::writeJpeg(photo(it.key(), file)))
                return false;
        }
    }
    Settings::set("kSelectedPlaylist", selected);
    if (!listPlaylists(browser, photos.keys()))
        return false;
    const int count = qMax(1, photos.value(selected).size());
    return TestSupport::waitUntil(
        [&] { return browser.grid()->count() == count && browser.getSelectedCategory() == selected; }, 10000);
}

// The texts of the message box `modal`, or of the input dialog's label.
inline QString boxTexts(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        return box->text() + " | " + box->informativeText();
    if (auto *input = qobject_cast<QInputDialog *>(modal))
        return input->windowTitle() + " | " + input->labelText();
    QStringList texts;
    for (const QLabel *label : modal->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(" | ");
}

// Answers the next popup menu with `act`, which picks an entry (or closes the menu).
class MenuAnswer : public QObject
{
public:
    explicit MenuAnswer(std::function<void(QMenu *)> act)
    {
        connect(&poll, &QTimer::timeout, this, [this, act] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu && menu->isVisible()) {
                poll.stop();
                act(menu);
            }
        });
        poll.start(10);
    }

private:
    QTimer poll;
};

inline QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Chooses an entry with the keyboard as a user would: the entry becomes the active one, Return picks it.
inline void choose(QMenu *menu, QAction *action)
{
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Opens the "Move to" submenu of the photo menu and picks `playlist` in it.
inline void chooseMoveTo(QMenu *menu, const QString &playlist)
{
    QMenu *moveMenu = actionNamed(menu, "Move to")->menu();
    menu->setActiveAction(actionNamed(menu, "Move to"));
    QTest::keyClick(menu, Qt::Key_Right);
    QTimer::singleShot(50, moveMenu, [moveMenu, playlist] { choose(moveMenu, actionNamed(moveMenu, playlist)); });
}

// Answers each modal window in turn: a text for an input dialog (null: cancel), a button for a
// message box. Records what each window said.
class Answers
{
public:
    explicit Answers(QList<QVariant> answers)
        : pending(std::move(answers))
        , answerer([this](QWidget *modal) { answer(modal); })
    {
    }
    QStringList seen;

private:
    void answer(QWidget *modal)
    {
        seen << boxTexts(modal);
        const QVariant next = pending.isEmpty() ? QVariant() : pending.takeFirst();
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            if (next.isNull() || next.toString().isNull()) {
                input->reject();
            } else {
                input->setTextValue(next.toString());
                input->accept();
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            const auto button
                = next.canConvert<int>() && next.toInt() ? QMessageBox::StandardButton(next.toInt()) : QMessageBox::Ok;
            if (QAbstractButton *b = box->button(button))
                b->click();
            else
                box->done(button);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    }

    QList<QVariant> pending;
    AppTest::ModalAnswerer answerer;
};

} // namespace Pane
