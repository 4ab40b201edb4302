#include "app/wallpapermanager.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/imagewindow.h"
#include "components/catalog/resizer.h"
#include "core/filelocations.h"
#include "support/exifphotos.h"
#include "support/hermetichome.h"
#include "support/imagebytes.h"
#include "support/photofiles.h"
#include "support/waiting.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Small crafted photos that cost a decoder far more than their size: each one, through every path
// that reads a photo, is refused (or decoded as libjpeg decodes it) within seconds and without the
// memory it claims.
constexpr qint64 kSecondsPerPath = 5;
constexpr qint64 kMegabytesPerPhoto = 128;

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray bytes;
    bytes.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

// A picture after `before`: the start marker, then `before`, then the rest of the picture.
QByteArray withSegments(const QByteArray &before, bool progressive, const QSize &size = QSize(320, 180))
{
    const QByteArray jpeg = ExifPhotos::jpegOf(ExifPhotos::fourColours(size), progressive);
    return jpeg.left(2) + before + jpeg.mid(2);
}

void setSize(QByteArray &jpeg, int frame, const QSize &size)
{
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xFF);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xFF);
}

// A progressive JPEG of four components (CMYK, as libjpeg takes a frame of four without an Adobe
// segment): a quantiser, the frame, one DC table and a DC scan of all four, whatever its data.
QByteArray progressiveCmyk(const QSize &size)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
    QByteArray frame("\xFF\xC2\x00\x14\x08\x00\x00\x00\x00\x04", 10);
    for (char id = 1; id <= 4; ++id)
        frame += QByteArray(1, id) + QByteArray("\x11\x00", 2);
    setSize(frame, 0, size);
    jpeg += frame;
    jpeg += QByteArray("\xFF\xC4\x00\x14\x00\x01", 6) + QByteArray(15, '\0') + QByteArray(1, '\0');
    jpeg += QByteArray("\xFF\xDA\x00\x0E\x04\x01\x00\x02\x00\x03\x00\x04\x00\x00\x00\x00", 16);
    jpeg += QByteArray(64, '\0') + QByteArray("\xFF\xD9", 2);
    return jpeg;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    chunk += type + data;
    const quint32 crc = TestSupport::crc32(type + data);
    QDataStream(&chunk, QIODevice::Append) << crc;
    return chunk;
}

// A whole black and white PNG of `side` x `side` pixels, a few kilobytes of compressed zeros.
QByteArray blankPng(int side)
{
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << quint32(side) << quint32(side) << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray rows(qsizetype(side) * (1 + (side + 7) / 8), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4); // qCompress puts the length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", QByteArray());
}

// An icon file whose one entry says 16 x 16 and holds `png`.
QByteArray iconHolding(const QByteArray &png)
{
    QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
    QByteArray entry;
    QDataStream out(&entry, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint8(16) << quint8(16) << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(png.size())
        << quint32(22);
    return ico + entry + png;
}

// The offset of the `n`th marker `code` in `jpeg`, counted from 0.
int markerAt(const QByteArray &jpeg, uchar code, int n)
{
    int at = -1;
    for (int i = 0; i <= n; ++i) {
        at = jpeg.indexOf(QByteArray(1, char(0xFF)) + char(code), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// The first AC scan of a progressive JPEG and the table segment just before it.
int firstAcScan(const QByteArray &jpeg)
{
    for (int n = 0;; ++n) {
        const int sos = markerAt(jpeg, 0xDA, n);
        if (sos < 0)
            return -1;
        const int count = uchar(jpeg.at(sos + 4));
        if (jpeg.at(sos + 5 + 2 * count) != 0)
            return sos;
    }
}

// A progressive photo of 2400 x 1600, whose thumbnail comes from its DC scans, with one of its AC
// scans damaged as `damage` says.
QByteArray damagedAcScan(const QString &damage)
{
    QByteArray jpeg = ExifPhotos::jpegOf(ExifPhotos::fourColours(QSize(2400, 1600)), true);
    const int sos = firstAcScan(jpeg);
    const int count = uchar(jpeg.at(sos + 4));
    if (damage == "parameters") {
        jpeg[sos + 7 + 2 * count] = char(0x20); // Ah 2 with Al 0: not one bit of refinement
    } else if (damage == "table") {
        jpeg[sos + 6] = char(0x03); // AC table 3, which no segment defines
    } else {
        // The table segment just before the scan, which defines the AC table it uses, replaced by one
        // with three codes of one bit, more than one bit tells apart.
        int dht = -1;
        for (int n = 0, at = 0; (at = markerAt(jpeg, 0xC4, n)) >= 0 && at < sos; ++n)
            dht = at;
        if (dht < 0 || !(uchar(jpeg.at(dht + 4)) & 0x10))
            return QByteArray();
        const int length = 2 + ((uchar(jpeg.at(dht + 2)) << 8) | uchar(jpeg.at(dht + 3)));
        QByteArray table("\xFF\xC4\x00\x16", 4);
        table += jpeg.at(dht + 4);
        table += char(3) + QByteArray(15, '\0') + QByteArray("\x00\x01\x02", 3);
        jpeg.replace(dht, length, table);
    }
    return jpeg;
}

} // namespace

class TestCraftedPhotos : public QObject
{
    Q_OBJECT

private:
    // Runs `path` and checks it kept to the bounds of time and of the memory it may add to the peak.
    static bool bounded(const char *name, const std::function<void()> &path, qint64 peakBefore)
    {
        QElapsedTimer timer;
        timer.start();
        path();
        const qint64 seconds = timer.elapsed() / 1000;
        const qint64 grown = TestSupport::peakMemoryMiB() - peakBefore;
        qInfo("%s: %lld ms, peak %lld MiB above the start", name, qint64(timer.elapsed()), grown);
        if (seconds >= kSecondsPerPath)
            qWarning("%s took %lld s", name, seconds);
        if (grown >= kMegabytesPerPhoto)
            qWarning("%s took the peak %lld MiB higher", name, grown);
        return seconds < kSecondsPerPath && grown < kMegabytesPerPhoto;
    }

    // Writes the photo `craft` names to `path`, the large ones a piece at a time, so that making them
    // adds nothing to the peak the paths are measured against.
    static bool writeCrafted(const QString &craft, const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const int flood = 131072; // 512 KB of four-byte segments
        QByteArray bytes;
        if (craft == "comments" || craft == "app1" || craft == "app2") {
            const char code = craft == "comments" ? char(0xFE) : craft == "app1" ? char(0xE1) : char(0xE2);
            bytes
                = withSegments(repeated(QByteArray("\xFF") + code + QByteArray("\x00\x02", 2), flood), craft == "app2");
        } else if (craft == "progressive") {
            bytes = ExifPhotos::jpegOf(ExifPhotos::fourColours(QSize(320, 180)), true);
            setSize(bytes, markerAt(bytes, 0xC2, 0), QSize(16000, 16000));
        } else if (craft == "cmyk") {
            bytes = progressiveCmyk(QSize(16384, 16384));
        } else if (craft == "icon") {
            bytes = iconHolding(blankPng(20000));
        } else if (craft == "pairs") {
            // Restart-interval segments each followed by a stray byte, so that no two join, before a
            // progressive photo large enough for its thumbnail to come from its DC scans.
            const QByteArray photo = ExifPhotos::jpegOf(ExifPhotos::fourColours(QSize(2400, 1600)), true);
            const QByteArray pairs = repeated(QByteArray("\xFF\xDD\x00\x04\x00\x00\x00", 7), 1024 * 1024 / 7);
            if (file.write(photo.left(2)) != 2)
                return false;
            for (int mebibyte = 0; mebibyte < 64; ++mebibyte) {
                if (file.write(pairs) != pairs.size())
                    return false;
            }
            bytes = photo.mid(2);
        } else {
            bytes = damagedAcScan(craft);
        }
        return file.write(bytes) == bytes.size() && file.flush();
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        QDir().mkpath(FileLocations::playlistFolder);
    }

    void craftedPhotoCostsLittleEverywhere_data()
    {
        QTest::addColumn<QString>("craft");
        QTest::addColumn<bool>("decodes"); // libjpeg takes it; otherwise every path refuses it
        // First, so that no peak of an earlier row hides what the walk itself keeps.
        QTest::newRow("64 MiB of segment pairs") << "pairs" << true;
        QTest::newRow("comment flood") << "comments" << false;
        QTest::newRow("APP1 flood") << "app1" << false;
        QTest::newRow("APP2 flood") << "app2" << false;
        QTest::newRow("progressive claiming 16000 x 16000") << "progressive" << false;
        QTest::newRow("progressive CMYK claiming 16384 x 16384") << "cmyk" << false;
        QTest::newRow("icon holding a PNG of 20000 x 20000") << "icon" << false;
        QTest::newRow("damaged AC scan parameters") << "parameters" << false;
        QTest::newRow("AC scan naming an undefined table") << "table" << false;
        QTest::newRow("malformed AC table") << "shape" << false;
    }

    void craftedPhotoCostsLittleEverywhere()
    {
        QFETCH(QString, craft);
        QFETCH(bool, decodes);
        const QString photo = FileLocations::playlistFolder + "/Crafted/" + craft + ".jpg";
        QVERIFY(writeCrafted(craft, photo));
        ImageRecord record;
        record.setInfo(photo);
        const qint64 peak = TestSupport::peakMemoryMiB();

        QString thumbnail;
        QVERIFY(bounded(
            "thumbnail", [&] { thumbnail = Resizer::createThumbnail(photo); }, peak));
        QCOMPARE(thumbnail, record.getThumbnailFilepath());
        QCOMPARE(QFileInfo::exists(thumbnail), decodes);

        QImage tile;
        QVERIFY(bounded(
            "tile", [&] { tile = Resizer::thumbnailImage(photo, QSize(180, 180), Qt::KeepAspectRatioByExpanding); },
            peak));
        QCOMPARE(!tile.isNull(), decodes);

        QWidget main;
        main.resize(1200, 800);
        auto *window = new ImageWindow(&main);
        QVERIFY(bounded(
            "slideshow",
            [&] {
                window->setUrls({photo}, 0);
                TestSupport::waitForImages();
            },
            peak));
        const QPixmap shown = window->findChild<QLabel *>("imageContainer")->pixmap(Qt::ReturnByValue);
        QCOMPARE(!shown.isNull(), decodes);

        WallpaperImage::Result wallpaper;
        QVERIFY(bounded(
            "wallpaper", [&] { wallpaper = WallpaperImage::prepare(photo, QSize(1920, 1080)); }, peak));
        QCOMPARE(!wallpaper.isNull(), decodes);
        if (!decodes)
            QVERIFY(!wallpaper.error.isEmpty());
        QFile::remove(photo);
    }
};

PANORELL_TEST_MAIN(TestCraftedPhotos)
#include "tst_craftedphotos.moc"
