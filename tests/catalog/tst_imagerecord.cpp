#include "hermetichome.h"
#include "imagerecord.h"

#include "filelocations.h"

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
        if (text.startsWith("P/"))
            text.replace(0, 1, FileLocations::playlistFolder);
        else if (text.startsWith("D/"))
            text.replace(0, 1, FileLocations::panorellFolder);
        return text;
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        QVERIFY(!FileLocations::playlistFolder.isEmpty());
    }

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

        const QString thumb = "D/PlaylistCache/Beach/abc-256x144.jpg";
        QTest::newRow("photo") << "P/Beach/abc.jpg"
                               << "Beach"
                               << "abc"
                               << "P/Beach/abc.jpg" << thumb << ""
                               << "abc"
                               << "abc.jpg" << true;
        QTest::newRow("thumbnail") << thumb << "Beach"
                                   << "abc"
                                   << "P/Beach/abc.jpg" << thumb << ""
                                   << "abc"
                                   << "abc.jpg" << true;
        QTest::newRow("thumbnail url") << "https://h.example/x/abc-256x144.jpg"
                                       << ""
                                       << "abc"
                                       << "https://h.example/x/abc.jpg"
                                       << ""
                                       << "https://h.example/x/abc.jpg"
                                       << "abc"
                                       << "abc.jpg" << true;
        QTest::newRow("preview url") << "http://h.example/x/abc-1024x576x.jpg"
                                     << ""
                                     << "abc"
                                     << "http://h.example/x/abc.jpg"
                                     << ""
                                     << "http://h.example/x/abc.jpg"
                                     << "abc"
                                     << "abc.jpg" << true;
        // The base name stops at the first dot, the uuid callers use at the last four characters.
        QTest::newRow("several dots") << "P/Beach/a.b.jpg"
                                      << "Beach"
                                      << "a"
                                      << "P/Beach/a.b.jpg"
                                      << "D/PlaylistCache/Beach/a-256x144.jpg"
                                      << ""
                                      << "a.b"
                                      << "a.b.jpg" << true;
        QTest::newRow("jpeg") << "P/Beach/abc.jpeg"
                              << "Beach"
                              << "abc"
                              << "P/Beach/abc.jpeg" << thumb << ""
                              << "abc."
                              << "abc.jpeg" << false;
        QTest::newRow("upper JPG") << "P/Beach/abc.JPG"
                                   << "Beach"
                                   << "abc"
                                   << "P/Beach/abc.JPG" << thumb << ""
                                   << "abc"
                                   << "abc.JPG" << true;
        QTest::newRow("mixed Jpg") << "P/Beach/abc.Jpg"
                                   << "Beach"
                                   << "abc"
                                   << "P/Beach/abc.Jpg" << thumb << ""
                                   << "abc"
                                   << "abc.Jpg" << false;
        QTest::newRow("png photo") << "P/Beach/abc.png"
                                   << "Beach"
                                   << "abc"
                                   << "P/Beach/abc.png" << thumb << ""
                                   << "abc"
                                   << "abc.png" << false;
        // Only the exact lower-case ending marks a thumbnail.
        QTest::newRow("thumbnail ending in capitals") << "P/Beach/abc-256x144.JPG"
                                                      << "Beach"
                                                      << "abc-256x144"
                                                      << "P/Beach/abc-256x144.JPG"
                                                      << "D/PlaylistCache/Beach/abc-256x144-256x144.jpg"
                                                      << ""
                                                      << "abc-256x144"
                                                      << "abc-256x144.JPG" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://h.example/x/abc-256x144.jpg"
                                           << "x"
                                           << "abc"
                                           << "P/x/abc.jpg"
                                           << "HTTPS://h.example/x/abc-256x144.jpg"
                                           << ""
                                           << "abc"
                                           << "abc.jpg" << true;
        // The cut is made by length alone.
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
        QFETCH(QString, originalFilepath);
        QFETCH(QString, thumbnailFilepath);
        QCOMPARE(record.getOriginalFilepath(), expand(originalFilepath));
        QCOMPARE(record.getThumbnailFilepath(), expand(thumbnailFilepath));
        QTEST(record.getOriginalUrl(), "originalUrl");
        QTEST(record.getUuid(), "getUuid");
        QTEST(record.getBasename(), "getBasename");
        QTEST(record.isJpg(), "isJpg");
        QVERIFY(record.getThumbnailUrl().isEmpty());
    }

    void urlRecordIsFromCatalog()
    {
        ImageRecord record;
        record.setInfo("https://h.example/x/abc-256x144.jpg");
        QVERIFY(record.fromCatalog());
        ImageRecord local;
        local.setInfo(FileLocations::playlistFolder + "/Beach/abc.jpg");
        QVERIFY(!local.fromCatalog());
    }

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
