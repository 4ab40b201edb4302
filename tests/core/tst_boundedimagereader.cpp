#include "core/boundedimagereader.h"
#include "core/jpegscans.h"
#include "support/hermetichome.h"
#include "support/imagebytes.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

// The box that thumbnails are fitted into with their aspect ratio kept, so the expected sizes
// below touch it on one side: a portrait comes out as 81 x 144, limited by the height.
const QSize kThumbnail(256, 144);

QString fixture(const QString &name)
{
    return QStringLiteral(PANORELL_SOURCE_DIR "/tests/core/data/") + name;
}

// An unreadable file gives an empty array, not a failure. Tests notice it when they search for a
// marker and indexOf returns -1.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure. The file is closed on return, so a reader opened afterwards
// sees all the bytes.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The thumbnail as the reader makes it, with the DC scans allowed or not.
QImage thumbnailOf(const QString &path, bool dcScans, bool *usedDcScans = nullptr)
{
    // The switch belongs to the class, not to one reader, so it is set before the read and put
    // back to true afterwards; otherwise a whole decode here would change what later tests
    // measure.
    BoundedImageReader::setDcScansAllowed(dcScans);
    BoundedImageReader reader(path);
    reader.setRequireComplete(true);
    const QImage image = reader.readScaled(kThumbnail, Qt::KeepAspectRatio);
    BoundedImageReader::setDcScansAllowed(true);
    if (usedDcScans)
        *usedDcScans = reader.usedDcScans();
    // One pixel format for grey and colour pictures lets differenceOf read the lines as QRgb. A
    // null image stays null through the conversion, which the tests of refused files rely on.
    return image.convertToFormat(QImage::Format_RGB32);
}

// The cut stream of `bytes` as libjpeg is given it.
QByteArray dcStreamOf(QByteArray bytes, const JpegScans::Result &scans)
{
    // The buffer works on this function's own copy of the bytes, and the stream reads through the
    // buffer, so both must outlive the stream; readAll returns a separate array.
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    JpegScans::DcStream stream(&source, scans.dcRanges);
    stream.open(QIODevice::ReadOnly);
    return stream.readAll();
}

struct Difference
{
    double mean = 0; // mean absolute difference of a channel, 0 to 255
    int largest = 0;
};

// Both images must be 32-bit, not empty and of the same size: the loops are bounded by `a` alone
// and would read past a smaller `b`. Callers compare the sizes first.
Difference differenceOf(const QImage &a, const QImage &b)
{
    Difference difference;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Red, green and blue count as three separate samples; alpha is left out because RGB32
            // carries none.
            for (int d : {qAbs(qRed(left[x]) - qRed(right[x])), qAbs(qGreen(left[x]) - qGreen(right[x])),
                     qAbs(qBlue(left[x]) - qBlue(right[x]))}) {
                sum += d;
                difference.largest = qMax(difference.largest, d);
            }
        }
    }
    // Three samples a pixel: a 255 x 144 thumbnail has 110160 of them, so a sum of 110160 gives a
    // mean of 1.0.
    difference.mean = double(sum) / (3.0 * a.width() * a.height());
    return difference;
}

// The frame header's size changed to `size`: a file of a few kilobytes that claims a huge picture.
QByteArray claimingSize(QByteArray jpeg, const QSize &size)
{
    // A baseline frame (FF C0) is looked for first, then a progressive one (FF C2). After the two
    // marker bytes come two of length and one of precision, so the height starts at offset 5 and
    // the width at 7, high byte first: 65500 is written as FF DC.
    for (const char *frame : {"\xFF\xC0", "\xFF\xC2"}) {
        const int at = jpeg.indexOf(frame);
        if (at < 0)
            continue;
        jpeg[at + 5] = char(size.height() >> 8);
        jpeg[at + 6] = char(size.height() & 0xFF);
        jpeg[at + 7] = char(size.width() >> 8);
        jpeg[at + 8] = char(size.width() & 0xFF);
        return jpeg;
    }
    return QByteArray();
}

// A small PNG whose header claims `size`, its checksum made to match.
QByteArray pngClaimingSize(const QSize &size)
{
    QImage image(64, 64, QImage::Format_Mono);
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int ihdr = png.indexOf("IHDR");
    for (int i = 0; i < 4; ++i) {
        png[ihdr + 4 + i] = char(size.width() >> (24 - 8 * i));
        png[ihdr + 8 + i] = char(size.height() >> (24 - 8 * i));
    }
    const quint32 crc = TestSupport::crc32(png.mid(ihdr, 17));
    for (int i = 0; i < 4; ++i)
        png[ihdr + 17 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// Linux gives the peak in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so a difference of two calls shows growth beyond the earlier peak.
qint64 peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

class TestBoundedImageReader : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, which write under fixed names; each data row replaces the file of the
    // row before it.
    QTemporaryDir folder;

private slots:
    // Progressive photos decoded from their DC scans alone give the thumbnail of the whole decode to
    // within a mean difference of 2 and a largest difference of 48 of 255 in any channel (measured: 0.4
    // to 1.5 and 16 to 41; the chroma of subsampled photos differs most, at sharp colour edges, and
    // libjpeg smooths the DC of blocks whose AC it has not seen); everything else is decoded as it is.
    void dcScansMatchTheWholeDecode_data()
    {
        QTest::addColumn<QString>("file");
        // Whether the walk should find the DC scans usable and the reader should then use them.
        // False means both thumbnails come from the same whole decode and must be identical.
        QTest::addColumn<bool>("dcScans");
        QTest::addColumn<QSize>("size");
        QTest::newRow("progressive 4:2:0, successive approximation, odd size")
            << "progressive-420-refined.jpg" << true << QSize(255, 144);
        QTest::newRow("progressive 4:2:0 without successive approximation")
            << "progressive-420-plain.jpg" << true << QSize(255, 144);
        QTest::newRow("progressive 4:4:4, a DC scan per component, refined")
            << "progressive-444-split.jpg" << true << QSize(192, 144);
        QTest::newRow("progressive portrait with restart markers")
            << "progressive-420-portrait-restarts.jpg" << true << QSize(81, 144);
        QTest::newRow("progressive grey") << "progressive-grey.jpg" << true << QSize(255, 144);
        QTest::newRow("baseline") << "baseline-420.jpg" << false << QSize(255, 144);
        QTest::newRow("progressive, arithmetic coding") << "progressive-arithmetic.jpg" << false << QSize(255, 144);
        QTest::newRow("progressive with stray bytes between segments") << "stray" << false << QSize(255, 144);
    }

    void dcScansMatchTheWholeDecode()
    {
        QFETCH(QString, file);
        QFETCH(bool, dcScans);
        QFETCH(QSize, size);
        QString path = fixture(file);
        if (file == "stray") {
            // libjpeg skips bytes between two segments with a warning; the walk does not take such a
            // stream apart.
            QByteArray bytes = bytesOf(fixture("progressive-420-refined.jpg"));
            // The length is given because the inserted bytes begin with a zero, which would end a
            // plain C string. They land before the first quantisation table.
            bytes.insert(bytes.indexOf("\xFF\xDB"), "\x00\x42\x42", 3);
            path = folder.filePath("stray.jpg");
            QVERIFY(writeFile(path, bytes));
        }
        QFile input(path);
        QVERIFY(input.open(QIODevice::ReadOnly));
        const JpegScans::Result scans = JpegScans::walk(&input, true);
        const QByteArray dcStream = dcStreamOf(bytesOf(path), scans);
        QVERIFY(scans.complete);
        QCOMPARE(scans.dcUsable, dcScans);

        bool usedDcScans = false;
        const QImage fromDc = thumbnailOf(path, true, &usedDcScans);
        const QImage whole = thumbnailOf(path, false);
        QCOMPARE(usedDcScans, dcScans);
        QCOMPARE(whole.size(), size);
        QCOMPARE(fromDc.size(), size);
        // Reached only after both sizes were checked, as differenceOf requires.
        const Difference difference = differenceOf(fromDc, whole);
        qInfo("mean difference %.3f, largest %d", difference.mean, difference.largest);
        if (!dcScans) {
            QCOMPARE(fromDc, whole);
        } else {
            QVERIFY2(difference.mean <= 2.0, qPrintable(QString::number(difference.mean)));
            QVERIFY2(difference.largest <= 48, qPrintable(QString::number(difference.largest)));
            // The cut stream is the smaller part of the file: the point of it.
            QVERIFY(dcStream.size() < input.size() / 2);
            // A start marker directly followed by another marker, and an end marker last: the cut
            // stream has to look like a JPEG of its own.
            QVERIFY(dcStream.startsWith("\xFF\xD8\xFF") && dcStream.endsWith("\xFF\xD9"));
        }
    }

    // Streams the walk must not take apart: each is decoded as it is (or refused when it is not
    // whole), and the thumbnail is the one the whole decode gives.
    void damagedStreamsAreDecodedAsTheyAre_data()
    {
        QTest::addColumn<QString>("damage");
        // Tells damage after which the walk can still follow the stream to its end from damage
        // that stops it. In the second case the reader must give no picture at all.
        QTest::addColumn<bool>("complete");
        QTest::newRow("scan names a component the frame lacks") << "component" << true;
        QTest::newRow("first scan is an AC band of three components") << "ac first" << true;
        QTest::newRow("DC refinement before any DC scan") << "refinement first" << true;
        QTest::newRow("12-bit precision") << "precision" << true;
        QTest::newRow("a second frame header") << "second frame" << true;
        QTest::newRow("segment longer than the file") << "long segment" << false;
        QTest::newRow("segment length below 2, read as empty") << "short segment" << true;
        QTest::newRow("scan before any frame") << "no frame" << false;
    }

    void damagedStreamsAreDecodedAsTheyAre()
    {
        QFETCH(QString, damage);
        QFETCH(bool, complete);
        QByteArray bytes = bytesOf(fixture("progressive-420-refined.jpg"));
        const int sos = bytes.indexOf("\xFF\xDA");
        const int sof = bytes.indexOf("\xFF\xC2");
        const int dqt = bytes.indexOf("\xFF\xDB");
        QVERIFY(sos > 0 && sof > 0 && dqt > 0);
        // The component count follows the scan's marker and length, and each component takes two
        // bytes. With three components `spectral` is sos + 11, so Ss is at 11, Se at 12, and Ah
        // with Al at 13.
        const int components = uchar(bytes.at(sos + 4));
        const int spectral = sos + 5 + 2 * components; // Ss, then Se, then Ah and Al
        // Each branch changes one thing. Ss 1 and Se 5 make an AC band; 0x21 sets Ah to 2, a
        // refinement of bits that no scan has sent; the second frame is the first one copied,
        // marker included; and EF turns the frame header into an application segment that gets
        // skipped.
        if (damage == "component")
            bytes[sos + 5] = char(9);
        else if (damage == "ac first")
            bytes[spectral] = char(1), bytes[spectral + 1] = char(5);
        else if (damage == "refinement first")
            bytes[spectral + 2] = char(0x21);
        else if (damage == "precision")
            bytes[sof + 4] = char(12);
        else if (damage == "second frame")
            bytes.insert(sos, bytes.mid(sof, 2 + ((uchar(bytes.at(sof + 2)) << 8) | uchar(bytes.at(sof + 3)))));
        else if (damage == "long segment")
            bytes[dqt + 2] = char(0xFF), bytes[dqt + 3] = char(0xFF);
        else if (damage == "short segment")
            bytes[dqt + 2] = char(0), bytes[dqt + 3] = char(1);
        else if (damage == "no frame")
            bytes[sof + 1] = char(0xEF);

        const JpegScans::Result scans = JpegScans::walk(bytes, true);
        QVERIFY(!scans.dcUsable);
        QVERIFY(scans.dcRanges.isEmpty());
        QCOMPARE(scans.complete, complete);

        const QString path = folder.filePath("damaged.jpg");
        QVERIFY(writeFile(path, bytes));
        // Starts as true, so the check below passes only if the reader's answer was really copied
        // into it.
        bool usedDcScans = true;
        const QImage fromReader = thumbnailOf(path, true, &usedDcScans);
        QVERIFY(!usedDcScans);
        // A stream that is not whole gives two null images, which compare as equal, so the null
        // result is checked separately below.
        QCOMPARE(fromReader, thumbnailOf(path, false));
        if (!complete)
            QVERIFY(fromReader.isNull());
    }

    // Cut anywhere, a stream is never whole; bytes changed at random in its headers never make the walk
    // read past the data or hand over a stream that is not one.
    void walkHoldsOnTruncatedAndCraftedStreams()
    {
        const QByteArray bytes = bytesOf(fixture("progressive-420-portrait-restarts.jpg"));
        // Reaches 64 bytes past the first scan marker, to take in the scan header and some coded
        // data. Without a marker the sum is 63, and the next check fails.
        const int headers = bytes.indexOf("\xFF\xDA") + 64;
        QVERIFY(headers > 64);
        QList<int> cuts;
        // Every third byte of the headers, including an empty stream at 0, then 63 places spread
        // over the file, then the last two positions, which take away the end marker or half of
        // it.
        for (int at = 0; at < headers; at += 3)
            cuts << at;
        for (int part = 1; part < 64; ++part)
            cuts << int(qint64(bytes.size()) * part / 64);
        cuts << bytes.size() - 2 << bytes.size() - 1;
        for (int at : qAsConst(cuts)) {
            const JpegScans::Result scans = JpegScans::walk(bytes.left(at), true);
            QVERIFY2(!scans.complete && !scans.dcUsable && scans.dcRanges.isEmpty(), qPrintable(QString::number(at)));
        }
        const QString cut = folder.filePath("cut.jpg");
        QVERIFY(writeFile(cut, bytes.left(bytes.size() * 2 / 3)));
        QVERIFY(thumbnailOf(cut, true).isNull());

        // A fixed seed makes the same 600 streams in each run, so a failure can be repeated.
        QRandomGenerator random(1813);
        int usable = 0;
        for (int round = 0; round < 600; ++round) {
            QByteArray crafted = bytes;
            const int changes = 1 + random.bounded(4);
            for (int i = 0; i < changes; ++i) {
                // One to four changes a stream, placed from offset 2 on, so the start marker stays
                // intact. Each one writes a random byte, plants an FF that may pass for a marker,
                // or flips a single bit.
                const int at = 2 + random.bounded(headers - 2);
                switch (random.bounded(3)) {
                case 0:
                    crafted[at] = char(random.bounded(256));
                    break;
                case 1:
                    crafted[at] = char(0xFF);
                    break;
                default:
                    crafted[at] = char(crafted.at(at) ^ (1 << random.bounded(8)));
                }
            }
            const JpegScans::Result scans = JpegScans::walk(crafted, true);
            if (!scans.dcUsable) {
                QVERIFY(scans.dcRanges.isEmpty());
                continue;
            }
            ++usable;
            QVERIFY(scans.complete);
            for (const JpegScans::Range &range : scans.dcRanges)
                QVERIFY(range.start >= 0 && range.length > 0 && range.start + range.length <= crafted.size());
            const QByteArray dcStream = dcStreamOf(crafted, scans);
            QVERIFY(dcStream.startsWith("\xFF\xD8") && dcStream.endsWith("\xFF\xD9"));
            QVERIFY(dcStream.size() <= crafted.size());
            // libjpeg has the last word on what the headers say; it may refuse, but never beyond the bounds.
            QBuffer buffer(&crafted);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            // The reader gets the crafted stream itself, not the cut one. If it can name a size,
            // that must be the size the walk found.
            QVERIFY(!size.isValid() || size == scans.size);
        }
        // Changes outside what the cut stream relies on (a quantiser, a Huffman code, a colour) leave it usable.
        qInfo("%d of 600 crafted streams kept their DC scans", usable);
        // Without this the loop could pass with each stream rejected and the range checks not run
        // once.
        QVERIFY2(usable > 0, "no crafted stream kept its DC scans");
    }

    // The walk refuses a stream with more application and comment segments than a camera writes, and
    // keeps at most JpegScans::kMaxRanges parts of a cut stream, decoding whole past them.
    void walkBoundsSegmentsAndRanges_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("flooded");
        QTest::addColumn<bool>("dcUsable");
        const int most = JpegScans::kMaxMarkerSegments;
        QTest::newRow("comments, as many as allowed") << "comment" << most - 1 << false << true;
        QTest::newRow("comments, one too many") << "comment" << most << true << false;
        QTest::newRow("Exif segments, one too many") << "app1" << most << true << false;
        QTest::newRow("AC scans, each after a restart interval") << "scans" << 100 << false << true;
        QTest::newRow("AC scans, each after a restart interval, past the parts kept")
            << "scans" << JpegScans::kMaxRanges << false << false;
    }

    void walkBoundsSegmentsAndRanges()
    {
        QFETCH(QString, extra);
        QFETCH(int, count);
        QFETCH(bool, flooded);
        QFETCH(bool, dcUsable);
        QByteArray bytes = bytesOf(fixture("progressive-420-refined.jpg"));
        if (extra == "scans") {
            // After the last scan: more first-band AC scans of the first component, which libjpeg
            // takes with a warning, each after a segment the cut stream keeps.
            const int sos = bytes.indexOf("\xFF\xDA");
            const char id = bytes.at(sos + 5);
            QByteArray scan("\xFF\xDD\x00\x04\x00\x00\xFF\xDA\x00\x08\x01", 11);
            scan += QByteArray(1, id) + QByteArray("\x00\x01\x01\x00\x00", 5);
            QByteArray scans;
            for (int i = 0; i < count; ++i)
                scans += scan;
            bytes.insert(bytes.size() - 2, scans);
        } else {
            const QByteArray segment
                = extra == "comment" ? QByteArray("\xFF\xFE\x00\x02", 4) : QByteArray("\xFF\xE1\x00\x02", 4);
            QByteArray segments;
            for (int i = 0; i < count; ++i)
                segments += segment;
            bytes.insert(2, segments);
        }
        const JpegScans::Result scans = JpegScans::walk(bytes, true);
        QCOMPARE(scans.flooded, flooded);
        QCOMPARE(scans.complete, !flooded);
        QCOMPARE(scans.dcUsable, dcUsable);
        QCOMPARE(scans.dcRanges.isEmpty(), !dcUsable);
        QVERIFY(scans.dcRanges.size() <= JpegScans::kMaxRanges);
        // Only a stream that wants the cut stream has its parts noted.
        QVERIFY(JpegScans::walk(bytes, false).dcRanges.isEmpty());

        const QString path = folder.filePath("segments.jpg");
        QVERIFY(writeFile(path, bytes));
        if (flooded)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BoundedImageReader, refused, more than"));
        bool usedDcScans = false;
        const QImage thumbnail = thumbnailOf(path, true, &usedDcScans);
        QCOMPARE(thumbnail.isNull(), flooded);
        QCOMPARE(usedDcScans, dcUsable);
    }

    void picturesOverTheBoundsAreRefusedUndecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("target");
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPG"));
        QTest::newRow("JPEG of 2 KB claiming 65500 x 65500, for a thumbnail")
            << claimingSize(jpeg, QSize(65500, 65500)) << kThumbnail;
        // The invalid target size makes the test call read() instead of readScaled().
        QTest::newRow("JPEG claiming 12000 x 12000, read whole") << claimingSize(jpeg, QSize(12000, 12000)) << QSize();
        QTest::newRow("PNG claiming 20000 x 20000, for a thumbnail")
            << pngClaimingSize(QSize(20000, 20000)) << kThumbnail;
        QTest::newRow("PNG claiming 9000 x 9000, which cannot be reduced")
            << pngClaimingSize(QSize(9000, 9000)) << kThumbnail;
    }

    void picturesOverTheBoundsAreRefusedUndecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, target);
        const QString path = folder.filePath("claims.img");
        QVERIFY(writeFile(path, bytes));
        const qint64 peakBefore = peakResidentBytes();

        // Has to be registered before the read. The test fails if the message does not come, so a
        // refusal that is not logged is noticed too.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BoundedImageReader, refused: .*claims\\.img"));
        BoundedImageReader reader(path);
        // The claimed size must still be reported. This also shows that the patched header was
        // understood, so that the null image below is not just the result of a file that cannot be
        // parsed.
        QVERIFY(reader.size().width() >= 9000);
        const QImage image = target.isValid() ? reader.readScaled(target, Qt::KeepAspectRatio) : reader.read();
        QVERIFY(image.isNull());
        QVERIFY(!reader.errorString().isEmpty());
        // At four bytes a pixel 12000 x 12000 would need 576 MB, far above the 64 MB allowed here.
        QVERIFY2(peakResidentBytes() - peakBefore < 64 * 1024 * 1024, "the picture was decoded after all");
    }
};

PANORELL_TEST_MAIN(TestBoundedImageReader)
#include "tst_boundedimagereader.moc"
