/*
 * Checks the folder layout the program keeps under the documents folder, the recursive removal of
 * folders, and the rule that one dialog at a time is presented. The file tests build small trees
 * below the home that HermeticHome supplies, call a static FileLocations method and then look at
 * the disk. Each tree has its own name, so the slots do not depend on one another. The dialog test
 * shares the static CoreState::currentDialog and sets it back to null at its end.
 */
#include "core/corestate.h"
#include "core/filelocations.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace {

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// runs on.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Root may delete any file it can see, so as root the file is made immutable instead of read-only.
bool makeUndeletable(const QString &path, bool undeletable)
{
    // chattr reports success with exit code 0. If it cannot be started, execute() gives a negative
    // number, so that also counts as false and the test stops at its QVERIFY.
    if (::geteuid() == 0)
        return QProcess::execute("chattr", {undeletable ? "+i" : "-i", path}) == 0;
    // Deleting a file needs write permission on its folder, not on the file, so the folder loses
    // that bit. Its execute bit stays, because without it the entries could not even be looked up.
    const QString dir = QFileInfo(path).absolutePath();
    return QFile::setPermissions(
        dir, undeletable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestFileLocations : public QObject
{
    Q_OBJECT

private slots:
    void layoutUnderDocuments();
    void rmdirRemovesHiddenEntries();
    void rmdirStopsAtFirstUndeletableEntry();
    void rmdirOfMissingFolder();
    void rmdirNeverFollowsALink();
    void presentingHidesThePreviousDialog();
};

void TestFileLocations::layoutUnderDocuments()
{
    const QString docs = HermeticHome::instance()->documentsPath();
    FileLocations locations;
    QCOMPARE(FileLocations::docsFolder, docs);
    FileLocations::createStructure();
    for (const char *folder :
        {"Panorell", "Panorell/PanorellPhotos", "Panorell Playlist", "Panorell Playlist/Favorites"})
        QVERIFY2(QFileInfo(docs + "/" + folder).isDir(), folder);
    QCOMPARE(FileLocations::bringToFront(), docs + "/Panorell/bringtofront.xml");

    writeFile(FileLocations::favoritesFolder + "/kept.jpg");
    FileLocations::createStructure();
    QVERIFY2(QFile::exists(FileLocations::favoritesFolder + "/kept.jpg"), "a later start changes nothing");
}

void TestFileLocations::rmdirRemovesHiddenEntries()
{
    const QString root = HermeticHome::instance()->path() + "/hidden";
    // QDir leaves dot entries out of its default listing. A walk that missed one would find the
    // folder not empty at the end and fail to remove it.
    writeFile(root + "/.dotfile");
    writeFile(root + "/.dotdir/.inner");
    writeFile(root + "/plain/file.jpg");
    QVERIFY(FileLocations::rmdir(root));
    QVERIFY(!QFileInfo::exists(root));
}

void TestFileLocations::rmdirStopsAtFirstUndeletableEntry()
{
    // The names fix the expected order: a is visited before b, and b before c, whether the walk
    // sorts by name or puts folders first.
    const QString root = HermeticHome::instance()->path() + "/locked";
    writeFile(root + "/a/file");
    writeFile(root + "/b/stuck");
    writeFile(root + "/c");
    QVERIFY(makeUndeletable(root + "/b/stuck", true));

    const bool removed = FileLocations::rmdir(root);
    // The lock is lifted before the result is checked. A failed QVERIFY returns at once and would
    // leave behind an entry that nobody can delete.
    QVERIFY(makeUndeletable(root + "/b/stuck", false));
    QVERIFY(!removed);
    QVERIFY2(!QFileInfo::exists(root + "/a"), "entries listed before the stuck one are gone");
    QVERIFY(QFileInfo::exists(root + "/b/stuck"));
    QVERIFY2(QFileInfo::exists(root + "/c"), "the walk stops at the first failure");
    QVERIFY(FileLocations::rmdir(root));
}

void TestFileLocations::rmdirOfMissingFolder()
{
    QVERIFY(!FileLocations::rmdir(HermeticHome::instance()->path() + "/nothing-here"));
    // QDir reads an empty path as the working folder, so it has to be refused instead of being
    // emptied.
    QVERIFY(!FileLocations::rmdir(QString()));
}

// A link, given or met inside, is removed as a link; what it points to stays whole.
void TestFileLocations::rmdirNeverFollowsALink()
{
    const QString home = HermeticHome::instance()->path();
    const QString own = home + "/own";
    writeFile(own + "/photo.jpg");
    writeFile(own + "/sub/deep.jpg");
    QVERIFY(QFile::link(own, home + "/linked"));
    QVERIFY(FileLocations::rmdir(home + "/linked"));
    // isSymLink() looks at the link itself, whereas exists() follows it and would also be false
    // for a link left dangling.
    QVERIFY(!QFileInfo(home + "/linked").isSymLink());

    const QString root = home + "/with-links";
    writeFile(root + "/mine.jpg");
    QDir().mkpath(root + "/folder");
    QVERIFY(QFile::link(own, root + "/folder/to-folder"));
    QVERIFY(QFile::link(own + "/photo.jpg", root + "/to-file"));
    // exists() is false for a dangling link, so a walk that asked it first would skip the link and
    // leave the root not empty.
    QVERIFY(QFile::link(home + "/nothing-here", root + "/dangling"));
    QVERIFY(FileLocations::rmdir(root));
    QVERIFY(!QFileInfo::exists(root));

    QVERIFY(QFileInfo::exists(own + "/photo.jpg"));
    QVERIFY(QFileInfo::exists(own + "/sub/deep.jpg"));
    QVERIFY(FileLocations::rmdir(own));
}

void TestFileLocations::presentingHidesThePreviousDialog()
{
    QDialog a, b;
    // presentDialog() hides the previous dialog and records the new one; showing it is left to the
    // caller.
    CoreState::presentDialog(&a);
    a.show();
    CoreState::presentDialog(&b);
    b.show();
    QVERIFY(!a.isVisible());
    QCOMPARE(CoreState::currentDialog.data(), &b);

    CoreState::presentDialog(nullptr);
    QVERIFY(!b.isVisible());
    QVERIFY(CoreState::currentDialog.isNull());
    // With no dialog current, a second null must be accepted too.
    CoreState::presentDialog(nullptr);

    // Presenting the current dialog again hides it; the show that follows brings it back.
    CoreState::presentDialog(&a);
    a.show();
    CoreState::presentDialog(&a);
    QVERIFY(!a.isVisible());
    a.show();
    QVERIFY(a.isVisible());

    // A dialog deleted while presented is forgotten, not touched.
    auto *gone = new QDialog;
    CoreState::presentDialog(gone);
    delete gone;
    CoreState::presentDialog(&b);
    QCOMPARE(CoreState::currentDialog.data(), &b);
    CoreState::presentDialog(nullptr);
}

PANORELL_TEST_MAIN(TestFileLocations)
#include "tst_filelocations.moc"
