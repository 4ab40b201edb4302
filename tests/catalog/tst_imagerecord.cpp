/*
 * Pins down how an ImageRecord turns one path or web address into the other names of the same
 * photo. The table behind setInfo gives an input and the values expected from the record, while
 * everyPhotoHasItsOwnThumbnail goes from photo to thumbnail and back for names that could easily
 * collide. initTestCase has to run first, because the expected paths are built from the static
 * folders of FileLocations. The remaining tests tell web addresses from local files and decide
 * which strings may serve as a file name.
 */
#include "components/catalog/imagerecord.h"
#include "support/hermetichome.h"

#include "core/filelocations.h"

#include <QApplication>
#include <QtTest>

// Every other part of the library relies on these names: a wrong one puts a thumbnail where nobody
// looks for it, or makes a photo look like a thumbnail.
class TestImageRecord : public QObject
{
    Q_OBJECT

private:
    // The rows use "P" for the playlist folder and "D" for the data folder.
    static QString expand(QString text)
    {
        // Only the letter is replaced and the slash stays: "P/Beach/abc.jpg" becomes the playlist
        // folder followed by "/Beach/abc.jpg". Web addresses and empty strings match neither
        // prefix and pass through unchanged.
        if (text.startsWith("P/"))
            text.replace(0, 1, FileLocations::playlistFolder);
        else if (text.startsWith("D/"))
            text.replace(0, 1, FileLocations::panorellFolder);
        return text;
    }

private slots:
    void initTestCase()
    {
        // A local object is enough, since the tests read only static members. With an empty
        // playlist folder, "P/..." would turn into a path from the root, hence the check.
        FileLocations locations;
        QVERIFY(!FileLocations::playlistFolder.isEmpty());
    }

    // Two columns look alike but differ. "uuid" is the name a thumbnail is built from: "abc" for
    // "abc.jpg", but the whole "a.b.jpg" when the name has several dots. "getUuid" is shortened in
    // both cases, to "abc" and "a.b".
    void setInfo_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("originalFilepath");
        QTest::addColumn<QString>("thumbnailFilepath");
        QTest::addColumn<QString>("originalUrl");
        QTest::addColumn<QString>("getUuid");
        QTest::addColumn<QString>("getBasename");
        QTest::addColumn<bool>("isJpg");

        // A thumbnail lies in a folder named after its playlist and ends in "-256x144.jpg". For a
        // name with one dot and a lower-case ".jpg", that ending takes the place of ".jpg".
        const QString thumb = "D/PlaylistCache/Beach/abc-256x144.jpg";
        QTest::newRow("photo") << "P/Beach/abc.jpg"
                               << "Beach"
                               << "abc"
                               << "P/Beach/abc.jpg" << thumb << ""
                               << "abc"
                               << "abc.jpg" << true;
        // The same expected values as for the photo: whichever of the two files a record is set
        // from, it describes the same pair.
        QTest::newRow("thumbnail") << thumb << "Beach"
                                   << "abc"
                                   << "P/Beach/abc.jpg" << thumb << ""
                                   << "abc"
                                   << "abc.jpg" << true;
        // An address yields neither a category nor a thumbnail path. Its last 12 characters,
        // "-256x144.jpg", are cut and ".jpg" is put back, which gives "abc.jpg".
        QTest::newRow("thumbnail url") << "https://h.example/x/abc-256x144.jpg"
                                       << ""
                                       << "abc"
                                       << "https://h.example/x/abc.jpg"
                                       << ""
                                       << "https://h.example/x/abc.jpg"
                                       << "abc"
                                       << "abc.jpg" << true;
        // The preview ending "-1024x576x.jpg" is 14 characters long, so a cut of 12 would leave
        // "abc-1" here. The row also covers plain http.
        QTest::newRow("preview url") << "http://h.example/x/abc-1024x576x.jpg"
                                     << ""
                                     << "abc"
                                     << "http://h.example/x/abc.jpg"
                                     << ""
                                     << "http://h.example/x/abc.jpg"
                                     << "abc"
                                     << "abc.jpg" << true;
        // Any other name keeps its whole file name in its thumbnail's, so siblings never share one.
        QTest::newRow("several dots") << "P/Beach/a.b.jpg"
                                      << "Beach"
                                      << "a.b.jpg"
                                      << "P/Beach/a.b.jpg"
                                      << "D/PlaylistCache/Beach/a.b.jpg-256x144.jpg"
                                      << ""
                                      << "a.b"
                                      << "a.b.jpg" << true;
        // The way back: without the thumbnail ending, "a.b.jpg" already has its extension and
        // stands as it is, whereas a remainder such as "abc" gets ".jpg" added.
        QTest::newRow("thumbnail of several dots") << "D/PlaylistCache/Beach/a.b.jpg-256x144.jpg"
                                                   << "Beach"
                                                   << "a.b.jpg"
                                                   << "P/Beach/a.b.jpg"
                                                   << "D/PlaylistCache/Beach/a.b.jpg-256x144.jpg"
                                                   << ""
                                                   << "a.b"
                                                   << "a.b.jpg" << true;
        // The expected getUuid is "abc." with the dot: four characters come off the eight of
        // "abc.jpeg", as they do for a three-letter extension. The thumbnail keeps the whole name,
        // so "abc.jpg" and "abc.jpeg" can lie side by side.
        QTest::newRow("jpeg") << "P/Beach/abc.jpeg"
                              << "Beach"
                              << "abc.jpeg"
                              << "P/Beach/abc.jpeg"
                              << "D/PlaylistCache/Beach/abc.jpeg-256x144.jpg"
                              << ""
                              << "abc."
                              << "abc.jpeg" << true;
        // Only a lower-case ".jpg" is shortened. If ".JPG" were as well, IMG_0001.JPG and
        // IMG_0001.jpg would share one thumbnail. isJpg, in contrast, ignores case.
        QTest::newRow("camera name") << "P/Beach/IMG_0001.JPG"
                                     << "Beach"
                                     << "IMG_0001.JPG"
                                     << "P/Beach/IMG_0001.JPG"
                                     << "D/PlaylistCache/Beach/IMG_0001.JPG-256x144.jpg"
                                     << ""
                                     << "IMG_0001"
                                     << "IMG_0001.JPG" << true;
        QTest::newRow("thumbnail of a camera name") << "D/PlaylistCache/Beach/IMG_0001.JPG-256x144.jpg"
                                                    << "Beach"
                                                    << "IMG_0001.JPG"
                                                    << "P/Beach/IMG_0001.JPG"
                                                    << "D/PlaylistCache/Beach/IMG_0001.JPG-256x144.jpg"
                                                    << ""
                                                    << "IMG_0001"
                                                    << "IMG_0001.JPG" << true;
        // Neither all lower nor all upper case: the name is kept whole like "JPG", and it still
        // counts as a JPEG.
        QTest::newRow("mixed Jpg") << "P/Beach/abc.Jpg"
                                   << "Beach"
                                   << "abc.Jpg"
                                   << "P/Beach/abc.Jpg"
                                   << "D/PlaylistCache/Beach/abc.Jpg-256x144.jpg"
                                   << ""
                                   << "abc"
                                   << "abc.Jpg" << true;
        // isJpg speaks of the photo, so it is false here although the thumbnail is a .jpg file.
        QTest::newRow("png photo") << "P/Beach/abc.png"
                                   << "Beach"
                                   << "abc.png"
                                   << "P/Beach/abc.png"
                                   << "D/PlaylistCache/Beach/abc.png-256x144.jpg"
                                   << ""
                                   << "abc"
                                   << "abc.png" << false;
        // Only a file of the thumbnail cache is a thumbnail; a photo may end like one.
        QTest::newRow("photo named like a thumbnail") << "P/Beach/x-256x144.jpg"
                                                      << "Beach"
                                                      << "x-256x144"
                                                      << "P/Beach/x-256x144.jpg"
                                                      << "D/PlaylistCache/Beach/x-256x144-256x144.jpg"
                                                      << ""
                                                      << "x-256x144"
                                                      << "x-256x144.jpg" << true;
        // One ending only is taken off: "x-256x144-256x144.jpg" leads to "x-256x144", and no
        // further to "x".
        QTest::newRow("its thumbnail") << "D/PlaylistCache/Beach/x-256x144-256x144.jpg"
                                       << "Beach"
                                       << "x-256x144"
                                       << "P/Beach/x-256x144.jpg"
                                       << "D/PlaylistCache/Beach/x-256x144-256x144.jpg"
                                       << ""
                                       << "x-256x144"
                                       << "x-256x144.jpg" << true;
        // It lies in the playlist folder, so it is a photo in spite of the row's name. The capital
        // extension then keeps the whole name in its thumbnail's.
        QTest::newRow("thumbnail ending in capitals") << "P/Beach/abc-256x144.JPG"
                                                      << "Beach"
                                                      << "abc-256x144.JPG"
                                                      << "P/Beach/abc-256x144.JPG"
                                                      << "D/PlaylistCache/Beach/abc-256x144.JPG-256x144.jpg"
                                                      << ""
                                                      << "abc-256x144"
                                                      << "abc-256x144.JPG" << true;
        // The scheme is matched in lower case only. This input is therefore handled as a path: its
        // parent folder "x" becomes the category, it gets a thumbnail path, and the original
        // address stays empty.
        QTest::newRow("upper-case scheme") << "HTTPS://h.example/x/abc-256x144.jpg"
                                           << "x"
                                           << "abc-256x144"
                                           << "HTTPS://h.example/x/abc-256x144.jpg"
                                           << "D/PlaylistCache/x/abc-256x144-256x144.jpg"
                                           << ""
                                           << "abc-256x144"
                                           << "abc-256x144.jpg" << true;
        // The pages' full photo address stands as it is; any other address is cut by length alone.
        QTest::newRow("full photo url") << "https://h.example/photos/abc.jpg"
                                        << ""
                                        << "abc"
                                        << "https://h.example/photos/abc.jpg"
                                        << ""
                                        << "https://h.example/photos/abc.jpg"
                                        << "abc"
                                        << "abc.jpg" << true;
        // Shows the cut by length: "photo-big.png" has 13 characters, 12 are dropped, and the "p"
        // left over gets ".jpg".
        QTest::newRow("url with neither ending") << "https://h.example/x/photo-big.png"
                                                 << ""
                                                 << "p"
                                                 << "https://h.example/x/p.jpg"
                                                 << ""
                                                 << "https://h.example/x/p.jpg"
                                                 << "p"
                                                 << "p.jpg" << true;
    }

    void setInfo()
    {
        QFETCH(QString, info);
        ImageRecord record;
        record.setInfo(expand(info));

        QTEST(record.category, "category");
        QTEST(record.getCategory(), "category");
        QTEST(record.uuid, "uuid");
        // Fetched by hand because the columns hold the short "P/" and "D/" forms; QTEST would
        // compare the record's full path with the unexpanded text.
        QFETCH(QString, originalFilepath);
        QFETCH(QString, thumbnailFilepath);
        QCOMPARE(record.getOriginalFilepath(), expand(originalFilepath));
        QCOMPARE(record.getThumbnailFilepath(), expand(thumbnailFilepath));
        QTEST(record.getOriginalUrl(), "originalUrl");
        QTEST(record.getUuid(), "getUuid");
        QTEST(record.getBasename(), "getBasename");
        QTEST(record.isJpg(), "isJpg");
        // Empty for each row, web addresses included, so the table has no column for it.
        QVERIFY(record.getThumbnailUrl().isEmpty());
    }

    // Names a camera, a user or the service gives photos of one playlist: each has a thumbnail of
    // its own, and that thumbnail leads back to it.
    void everyPhotoHasItsOwnThumbnail()
    {
        // The names are near neighbours on purpose. If "a.jpg.jpg" lost its last extension, its
        // thumbnail would be "a.jpg-256x144.jpg", which leads back to "a.jpg". Others already
        // carry the thumbnail ending, differ only in case, have no extension or nothing before it,
        // or hold characters such as "%" and "#" that mean something in an address.
        const QStringList names = {"a.jpg", "a.b.jpg", "a.jpeg", "a.JPG", "a.JPEG", "a.Jpg", "a", "a.jpg.jpg",
            "a-256x144.jpg", "a-256x144-256x144.jpg", "a.jpg-256x144.jpg", "a.", "a..jpg", ".jpg", "a.png",
            "IMG_0001.JPG", "IMG_0001.jpg", "a1f3c9e0-beach-4d2a-9a51-000000000001.jpg", "Beach 100% #2.jpg"};
        QSet<QString> thumbnails;
        for (const QString &name : names) {
            const QString photo = FileLocations::playlistFolder + "/Beach/" + name;
            ImageRecord record;
            record.setInfo(photo);
            const QString thumbnail = record.getThumbnailFilepath();
            // Tested before the insert, so the failure message names the later photo of a clashing
            // pair.
            QVERIFY2(!thumbnails.contains(thumbnail), qPrintable(name));
            thumbnails.insert(thumbnail);
            // A fresh record, so that nothing kept from the first setInfo can help the way back.
            // Distinct thumbnails alone would not prove that each leads to its own photo.
            ImageRecord back;
            back.setInfo(thumbnail);
            QCOMPARE(back.getOriginalFilepath(), photo);
            QCOMPARE(back.getCategory(), QString("Beach"));
        }
    }

    // A record counts as coming from the catalog when it was set from a web address, not when it
    // was set from a file in a playlist folder.
    void urlRecordIsFromCatalog()
    {
        ImageRecord record;
        record.setInfo("https://h.example/x/abc-256x144.jpg");
        QVERIFY(record.fromCatalog());
        ImageRecord local;
        local.setInfo(FileLocations::playlistFolder + "/Beach/abc.jpg");
        QVERIFY(!local.fromCatalog());
    }

    // A plain name stays inside the folder it is appended to. Dots within a name are fine, but "."
    // and ".." on their own name folders, and an empty name adds nothing to the path. A backslash
    // is refused as well as a slash.
    void plainFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("uuid") << "0b5f3c2e-aa" << true;
        QTest::newRow("with dots inside") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("climbs out") << "../../evil" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // Put together from pieces because a literal with a zero in it would end there when
        // converted to a QString, leaving just "a".
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
    }

    void plainFileName()
    {
        QFETCH(QString, name);
        QTEST(ImageRecord::isPlainFileName(name), "plain");
    }
};

PANORELL_TEST_MAIN(TestImageRecord)
#include "tst_imagerecord.moc"
