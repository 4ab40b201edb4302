/*
 * Checks that Resizer::createThumbnail() turns a photo in a playlist folder into a JPEG that fits
 * 256 x 144, stored under PlaylistCache in a folder of the same playlist name. The tests write
 * photos of known colours, call it, then read the file back and sample a few pixels, which shows
 * both the scaling and which photo it was made from. Further tests cover when an existing
 * thumbnail is kept or made again, input that cannot be decoded, and calls that race with each
 * other or with a copy arriving. Tests use playlist folders of their own, so their cached files do
 * not meet.
 */
#include "components/catalog/resizer.h"
#include "support/exifphotos.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"

#include "components/catalog/imagerecord.h"
#include "core/boundedimagereader.h"
#include "core/filelocations.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

#include <chrono>
#include <thread>
#include <vector>

class TestResizer : public QObject
{
    Q_OBJECT

private:
    // A photo whose left half is red and right half blue, so a thumbnail shows whether it was
    // scaled from the whole picture and the right way round.
    static QString makePhoto(const QString &playlist, const QString &name, const QSize &size, const char *format)
    {
        const QString folder = FileLocations::playlistFolder + "/" + playlist;
        QDir().mkpath(folder);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The temporary painter is destroyed at the end of this statement, so the painting is
        // finished before the image is saved.
        QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
        const QString path = folder + "/" + name;
        if (!image.save(path, format, 90))
            return QString();
        return path;
    }

    // Asks ImageRecord for the path without making the thumbnail, so a test can look for a file
    // that should not be there.
    static QString thumbnailOf(const QString &photo)
    {
        ImageRecord record;
        record.setInfo(photo);
        return record.getThumbnailFilepath();
    }

    static QString writeBytes(const QString &playlist, const QString &name, const QByteArray &bytes)
    {
        const QString folder = FileLocations::playlistFolder + "/" + playlist;
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        // A failed or short write gives an empty string; an empty array writes zero bytes and
        // counts as success. The QFile closes as it goes out of scope, so the bytes are written
        // out once the caller has the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        QDir().mkpath(FileLocations::playlistFolder);
    }

    void makesThumbnailOfBoxSize_data()
    {
        QTest::addColumn<QSize>("photoSize");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("thumbnailSize");
        // The photo is fitted into the box with its proportions kept. 3000 x 2000 is limited by
        // its height, so the width is 3000 * 144 / 2000 = 216, while 100 x 50 is enlarged until it
        // is 256 wide and 128 high.
        QTest::newRow("full hd") << QSize(1920, 1080) << QByteArray("jpg") << QSize(256, 144);
        QTest::newRow("square") << QSize(1000, 1000) << QByteArray("jpg") << QSize(144, 144);
        QTest::newRow("small, scaled up") << QSize(100, 50) << QByteArray("jpg") << QSize(256, 128);
        QTest::newRow("large 3:2, reduced while decoding") << QSize(3000, 2000) << QByteArray("jpg") << QSize(216, 144);
        // An eighth of 2400 x 1350 is 300 x 168.75. Fitting a rounded 300 x 168 would give 256 x
        // 143, so the target size has to come from the full photo.
        QTest::newRow("16:9 whose reduced decode rounds down")
            << QSize(2400, 1350) << QByteArray("jpg") << QSize(256, 144);
        // 513 * 144 / 289 is 255.6, which is cut to 255 and not rounded up to 256.
        QTest::newRow("odd size just above the box") << QSize(513, 289) << QByteArray("jpg") << QSize(255, 144);
        QTest::newRow("png, no reduced decoding") << QSize(1280, 720) << QByteArray("png") << QSize(256, 144);
    }

    void makesThumbnailOfBoxSize()
    {
        QFETCH(QSize, photoSize);
        QFETCH(QByteArray, format);
        QFETCH(QSize, thumbnailSize);

        // Each row gets its own playlist folder, so its cache folder cannot be there yet and
        // createThumbnail() has to make it.
        const QString playlist = QString("sizes-%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(',');
        const QString photo = makePhoto(playlist, "photo." + format, photoSize, format.constData());
        QVERIFY(!photo.isEmpty());
        QVERIFY(!QDir(FileLocations::panorellFolder + "/PlaylistCache/" + playlist).exists());

        const QString thumbnail = Resizer::createThumbnail(photo);
        // "photo.jpg" has the thumbnail name of the service's photos; any other name is kept whole.
        const QString name = format == "jpg" ? "photo" : "photo." + format;
        QCOMPARE(thumbnail, FileLocations::panorellFolder + "/PlaylistCache/" + playlist + "/" + name + "-256x144.jpg");

        QImageReader reader(thumbnail);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), thumbnailSize);
        // Sampled at a quarter and three quarters of the width, far from the edge between red and
        // blue, where scaling and JPEG coding mix the colours.
        const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
        const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
    }

    // A thumbnail is kept while it is whole and made from the photo as it is; one made from another
    // photo of the same name, or damaged, is made again.
    void thumbnailIsRemadeUnlessItIsThePhotos_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("remade");
        QTest::newRow("nothing changed") << "none" << false;
        QTest::newRow("another photo of the same name and picture size") << "same size" << true;
        QTest::newRow("another photo of the same name, another size") << "other size" << true;
        QTest::newRow("photo touched, same pixels") << "touched" << true;
        QTest::newRow("thumbnail emptied") << "empty" << true;
        QTest::newRow("thumbnail garbled") << "garbled" << true;
        QTest::newRow("thumbnail cut short") << "cut" << true;
        QTest::newRow("thumbnail of another photo, made before its source was noted") << "unnoted" << true;
    }

    void thumbnailIsRemadeUnlessItIsThePhotos()
    {
        QFETCH(QString, change);
        QFETCH(bool, remade);
        const QString playlist = "stale-" + change.replace(' ', '-');
        const QString photo = makePhoto(playlist, "IMG_0001.JPG", QSize(640, 360), "jpg");
        const QString thumbnail = Resizer::createThumbnail(photo);
        QVERIFY(QFileInfo(thumbnail).size() > 0);
        const QDateTime made = QFileInfo(photo).lastModified();

        QFile original(thumbnail);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        // A green photo in the red and blue one's place; the thumbnail then must be green.
        bool green = false;
        if (change == "same-size" || change == "other-size") {
            const QSize size = change == "same-size" ? QSize(640, 360) : QSize(800, 450);
            QVERIFY(PhotoFiles::writeJpeg(photo, size, Qt::green));
            // A camera's name on another card, written a second later.
            QVERIFY(PhotoFiles::setModified(photo, made.addSecs(1)));
            green = true;
        } else if (change == "touched") {
            // Only the modification time moves; the pixels stay. That alone must be enough to have
            // the thumbnail made again.
            QVERIFY(PhotoFiles::setModified(photo, made.addSecs(60)));
        } else if (change == "empty") {
            QVERIFY(PhotoFiles::writeBytes(thumbnail));
        } else if (change == "garbled") {
            // Just as long as the whole thumbnail, so the file size does not give the damage away.
            QVERIFY(PhotoFiles::writeBytes(thumbnail, QByteArray(before.size(), 'x')));
        } else if (change == "cut") {
            // Half a JPEG still begins with a valid header, so the loss shows only when the
            // picture data is looked at.
            QVERIFY(PhotoFiles::writeBytes(thumbnail, before.left(before.size() / 2)));
        } else if (change == "unnoted") {
            // A whole JPEG of the right size, but with no note of the photo it came from. It is
            // green, so the red and blue checks below fail if it is kept.
            QVERIFY(PhotoFiles::writeJpeg(thumbnail, QSize(256, 144), Qt::green));
        }

        QCOMPARE(Resizer::createThumbnail(photo), thumbnail);
        QFile after(thumbnail);
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray bytes = after.readAll();
        if (!remade) {
            // Compared byte for byte, because a thumbnail made again could look just the same.
            QVERIFY(bytes == before);
            return;
        }
        // The same pixels, noted as made from the photo as it is now.
        if (change == "touched")
            QVERIFY(bytes != before);
        const QImage image = QImage::fromData(bytes, "jpeg");
        QCOMPARE(image.size(), QSize(256, 144));
        const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
        const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
        if (green) {
            QVERIFY2(left.green() > 200 && left.red() < 60 && right.green() > 200, qPrintable(left.name()));
        } else {
            QVERIFY2(left.red() > 200 && left.green() < 60, qPrintable(left.name()));
            QVERIFY2(right.blue() > 200 && right.green() < 60, qPrintable(right.name()));
        }
        // Made once, it is the photo's thumbnail and is kept.
        Resizer::createThumbnail(photo);
        QFile again(thumbnail);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY(again.readAll() == bytes);
    }

    // A progressive photo of 2400 x 1600 makes its thumbnail from its DC scans alone, which leave the
    // Exif data out.
    void thumbnailShowsThePhotoTheRightWayUp_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("progressive");
        // Orientations 5 to 8 swap width and height: the 2400 x 1600 photo is then shown as 1600 x
        // 2400, and its thumbnail is 96 x 144 instead of 216 x 144.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("baseline, Exif orientation %d", orientation) << orientation << false;
            QTest::addRow("progressive, Exif orientation %d", orientation) << orientation << true;
        }
    }

    void thumbnailShowsThePhotoTheRightWayUp()
    {
        QFETCH(int, orientation);
        QFETCH(bool, progressive);
        // Static, so that the large picture is painted once for all sixteen rows.
        static const QImage picture = ExifPhotos::fourColours(QSize(2400, 1600));
        const QByteArray bytes = ExifPhotos::withOrientation(ExifPhotos::jpegOf(picture, progressive), orientation);
        const QString photo
            = writeBytes("turned", QString("%1-%2.jpg").arg(progressive ? "p" : "b").arg(orientation), bytes);
        QVERIFY(!photo.isEmpty());
        // Read directly first, to make sure that the row takes the path it is named for. If a
        // progressive photo were not read from its DC scans, the orientation checks below could
        // pass without testing that case.
        BoundedImageReader reader(photo);
        QVERIFY(!reader.readScaled(QSize(256, 144), Qt::KeepAspectRatio).isNull());
        QCOMPARE(reader.usedDcScans(), progressive);

        const QImage thumbnail(Resizer::createThumbnail(photo), "jpeg");
        const QImage shown = ExifPhotos::shownByQt(bytes);
        QCOMPARE(thumbnail.size(), shown.size().scaled(QSize(256, 144), Qt::KeepAspectRatio));
        QString why;
        QVERIFY2(ExifPhotos::sameQuadrants(thumbnail, shown, &why), qPrintable(why));
    }

    void unreadablePhotoLeavesNoThumbnail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text file") << "notes.txt" << QByteArray("not a picture\n");
        QTest::newRow("zero bytes") << "empty.jpg" << QByteArray();
        // The length is given because the literal contains a zero byte; without it the array would
        // end after four bytes.
        QTest::newRow("jpeg header only") << "header.jpg" << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
        QTest::newRow("missing file") << "gone.jpg" << QByteArray();
    }

    void unreadablePhotoLeavesNoThumbnail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString photo = writeBytes("bad", name, bytes);
        QVERIFY(!photo.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "missing file")
            QVERIFY(QFile::remove(photo));

        const QString thumbnail = Resizer::createThumbnail(photo);
        // A failure still returns the path where the thumbnail would be. The string does not tell
        // whether there is one, so a caller has to look for the file.
        QCOMPARE(thumbnail, thumbnailOf(photo));
        QVERIFY(!QFileInfo::exists(thumbnail));
        const QDir cache(QFileInfo(thumbnail).absolutePath());
        // The cache folder may be missing or empty. Hidden files are listed too, so that a
        // temporary file left behind is noticed.
        QVERIFY(!cache.exists() || cache.entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A cut-off download still decodes, its missing part grey; a thumbnail made from it would be kept for
    // good, so none is made, and the whole photo makes one once it is there.
    void truncatedJpegMakesNoThumbnail_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::newRow("baseline") << false;
        QTest::newRow("progressive") << true;
    }

    void truncatedJpegMakesNoThumbnail()
    {
        QFETCH(bool, progressive);
        const QString playlist = QStringLiteral("truncated-%1").arg(progressive ? "progressive" : "baseline");
        const QString folder = FileLocations::playlistFolder + "/" + playlist;
        QDir().mkpath(folder);
        QImage image(2400, 1350, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter(&image).fillRect(0, 0, 1200, 1350, Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // The cut takes different things away: a baseline file loses its bottom rows, a
        // progressive one its later, finer scans, so its picture can look complete although data
        // is missing.
        writer.setProgressiveScanWrite(progressive);
        QVERIFY(writer.write(image));
        const QString photo = writeBytes(playlist, "cut.jpg", bytes.left(bytes.size() * 3 / 4));

        const QString thumbnail = Resizer::createThumbnail(photo);
        QCOMPARE(thumbnail, thumbnailOf(photo));
        QVERIFY(!QFileInfo::exists(thumbnail));
        const QDir cache(QFileInfo(thumbnail).absolutePath());
        QVERIFY(!cache.exists() || cache.entryList(QDir::Files | QDir::Hidden).isEmpty());

        // The same path now holds the whole photo. The earlier failure must not be remembered, or
        // the photo would stay without a thumbnail.
        QVERIFY(!writeBytes(playlist, "cut.jpg", bytes).isEmpty());
        QCOMPARE(Resizer::createThumbnail(photo), thumbnail);
        QCOMPARE(QImageReader(thumbnail).read().size(), QSize(256, 144));
    }

    // A photo rewritten while its thumbnail is made (a copy arriving over it) never leaves a garbled
    // thumbnail, nor the old photo's once the copy is whole.
    void photoReplacedWhileReadIsMadeAgain()
    {
        const QString photo = makePhoto("replaced", "photo.jpg", QSize(2400, 1350), "jpg");
        QFile original(photo);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray redBlue = original.readAll();
        original.close();
        QImage green(2400, 1350, QImage::Format_RGB32);
        green.fill(Qt::green);
        QByteArray greenBytes;
        QBuffer buffer(&greenBytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(green.save(&buffer, "jpg", 90));
        const QString thumbnail = thumbnailOf(photo);

        // Names what the thumbnail shows: "none" without a readable JPEG, one of the two photos,
        // or else the two sampled colours, so that a garbled mix appears in the failure message.
        auto shows = [&](const QString &path) {
            const QImage image(path, "jpeg");
            if (image.isNull())
                return QStringLiteral("none");
            const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
            const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
            if (left.green() > 200 && right.green() > 200 && left.red() < 60 && right.blue() < 60)
                return QStringLiteral("green");
            if (left.red() > 200 && right.blue() > 200 && left.green() < 60 && right.green() < 60)
                return QStringLiteral("red and blue");
            return left.name() + " " + right.name();
        };
        // The delay before the copy grows from 0 to 19 ms over the rounds, so that it lands at
        // different points of the reading.
        for (int round = 0; round < 20; ++round) {
            QFile::remove(thumbnail);
            {
                // The inner block closes the file, so the red and blue photo is complete before
                // either thread starts.
                QFile file(photo);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(redBlue) == redBlue.size());
            }
            std::thread maker([&] { Resizer::createThumbnail(photo); });
            std::thread copier([&, round] {
                std::this_thread::sleep_for(std::chrono::milliseconds(round));
                QFile file(photo);
                if (file.open(QIODevice::WriteOnly)) {
                    // Written in two parts, as a copy arrives.
                    file.write(greenBytes.left(greenBytes.size() / 2));
                    // Pushes the first half out, so that for about 2 ms a reader finds a photo cut
                    // in the middle. Opening with WriteOnly has already emptied the old one.
                    file.flush();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    file.write(greenBytes.mid(greenBytes.size() / 2));
                }
            });
            // Both threads are joined before the checks: a failing check returns from the
            // function, and destroying a thread that is still joinable ends the program.
            maker.join();
            copier.join();
            const QString made = shows(thumbnail);
            QVERIFY2(made == "none" || made == "green" || made == "red and blue", qPrintable(made));
            // The copy is whole now, so whatever the race left, even a complete thumbnail of the
            // old photo, must give way to a green one.
            Resizer::createThumbnail(photo);
            QCOMPARE(shows(thumbnail), QStringLiteral("green"));
        }
    }

    // A web address gives an empty string, unlike an unreadable local file, which still gives a
    // thumbnail path.
    void urlGivesEmptyPath() { QCOMPARE(Resizer::createThumbnail("https://h.example/x/abc-256x144.jpg"), QString()); }

    // The scanner, the lister and the GUI thread may all ask for one photo's thumbnail at once.
    void simultaneousCallsLeaveOneWholeFile()
    {
        const QString photo = makePhoto("race", "photo.jpg", QSize(2400, 1350), "jpg");
        const QString thumbnail = thumbnailOf(photo);
        for (int round = 0; round < 15; ++round) {
            QFile::remove(thumbnail);
            std::vector<std::thread> threads;
            // Sized before the threads start, so that each writes only its own element and the
            // vector never moves its storage.
            std::vector<QString> results(4);
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([&, i] { results[i] = Resizer::createThumbnail(photo); });
            for (std::thread &t : threads)
                t.join();
            for (const QString &result : results)
                QCOMPARE(result, thumbnail);
            QImageReader reader(thumbnail);
            QCOMPARE(reader.read().size(), QSize(256, 144));
            // Exactly one file, hidden ones included: no thread may leave a temporary file beside
            // the finished thumbnail.
            QCOMPARE(QDir(QFileInfo(thumbnail).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                QStringList {"photo-256x144.jpg"});
        }
    }
};

PANORELL_TEST_MAIN(TestResizer)
#include "tst_resizer.moc"
