/*
 * Holds the application's pictures to one table of names and sizes, and the sources to the same
 * table. Each row becomes a test that loads the picture under both path spellings and compares its
 * size. The scan of the source tree runs the reference pattern over the lines of each text file
 * and looks every hit up in the table, so code that names an unlisted, unreadable or wrongly sized
 * picture is reported with file and line. The remaining tests check the pattern on sample texts,
 * and what a size cannot show: that the busy animation moves and that state pairs differ.
 */
#include "support/hermetichome.h"

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QMovie>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every picture of the bundle with the size its widget is laid out for. A source that names a picture
// missing here fails sourceReferences, so a new picture needs a row here and a drawing in
// src/images/draw.
const QMap<QString, QSize> &imageSizes()
{
    // Built on the first call and kept, so iterators taken from separate calls belong to the same
    // map. Of two rows with the same name the later one would win.
    static const QMap<QString, QSize> sizes = {
        // tool bar
        {"top_nav_bg.png", {32, 80}},
        {"panorell_logo.png", {170, 35}},
        {"toggle-home-on.png", {65, 50}},
        {"toggle-home-off.png", {65, 50}},
        {"toggle-gallery-on.png", {65, 50}},
        {"toggle-gallery-off.png", {65, 50}},
        {"toggle-playlist-on.png", {65, 50}},
        {"toggle-playlist-off.png", {65, 50}},
        {"toggle-map-on.png", {65, 50}},
        {"toggle-map-off.png", {65, 50}},
        {"btn_star.png", {30, 30}},
        {"btn_login.png", {120, 30}},
        {"btn_logout.png", {120, 30}},
        {"ic_calendar.png", {30, 30}},
        {"ic_settings.png", {30, 30}},
        {"ic_help.png", {30, 30}},
        {"ic_feedback.png", {30, 30}},
        // playlist pane and photo grid
        {"btn_playlist_slideshow.png", {170, 40}},
        {"ic_playlist_screensaver.png", {50, 50}},
        {"ic_playlist_edit.png", {50, 50}},
        {"ic_playlist_trash.png", {50, 50}},
        {"empty-playlist.png", {256, 144}},
        {"ic_thumb_make_wallpaper.png", {30, 30}},
        {"ic_thumb_add_playlist.png", {30, 30}},
        {"ic_thumb_delete.png", {30, 30}},
        // playlist strip
        {"playlists_title.png", {353, 28}},
        {"playlist-selector.png", {98, 98}},
        {"playlist-add.png", {98, 98}},
        {"ic_empty_playlist.png", {118, 118}},
        // slideshow window
        {"btn_playlist_start_slideshow.png", {170, 32}},
        {"btn_playlist_stop_slideshow.png", {170, 32}},
        {"ic_playlist_close.png", {24, 24}},
        {"ic_playlist_arrow_left.png", {20, 40}},
        {"ic_playlist_arrow_right.png", {20, 40}},
        // sign-in dialog
        {"login_logo.png", {240, 118}},
        {"btn_login_dialog.png", {85, 32}},
        // application
        {"icon_16.png", {16, 16}},
        {"icon_128.png", {128, 128}},
        {"progress.gif", {32, 32}},
    };
    return sizes;
}

// The resource paths of the bundle named in a text, in either spelling (":/images/x.png" or
// ":images/x.png") and wherever they stand: C++ strings, style sheets, designer forms. A name put
// together at run time has no extension in the text and is not found.
QStringList imageReferences(const QString &text)
{
    // A match needs the colon directly before the folder, then at least one name character and at
    // least one dotted part. Each dot must be followed by a name character, so the full stop in
    // "see :/images/x.png." stays out, while "x.y.png" is taken whole.
    static const QRegularExpression pattern(QStringLiteral(R"(:/?images/[\w\-/]+(?:\.[\w\-]+)+)"));
    QStringList found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured();
    return found;
}

QString bundleName(const QString &reference)
{
    // Cuts after the 7 characters of "images/", which works for both spellings: in
    // ":/images/icon_16.png" the folder starts at 2 and the name at 9, in the short form at 1 and
    // 8. The text must contain the folder, as whatever imageReferences() returns does.
    return reference.mid(reference.indexOf(QLatin1String("images/")) + 7);
}

// Why an image path does not give the picture it should, or an empty string when it does.
QString imageFault(const QString &path, const QSize &expected)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    // A null image covers both a path that does not exist and data that cannot be decoded; the
    // reader's message tells which.
    if (image.isNull())
        return QStringLiteral("does not load (%1)").arg(reader.errorString());
    if (image.size() != expected)
        return QStringLiteral("is %1x%2, not %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(expected.width())
            .arg(expected.height());
    return QString();
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void imageReferences_data();
    void imageReferences();
    void bundledImages_data();
    void bundledImages();
    void sourceReferences();
    void busyAnimation();
    void statePairsDiffer_data();
    void statePairsDiffer();
};

void TestImages::imageReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("C++ string") << R"(QIcon(QPixmap(":/images/icon_16.png"));)" << QStringList {":/images/icon_16.png"};
    QTest::newRow("prefix-relative") << R"(addToolButton("", "Home", "", ":images/toggle-home-on.png", 65, 50, -1))"
                                     << QStringList {":images/toggle-home-on.png"};
    QTest::newRow("style sheet, unquoted url")
        << R"(setStyleSheet("background-image: url(:/images/playlists_title.png);\nmargin: 1px;");)"
        << QStringList {":/images/playlists_title.png"};
    // The raw string keeps the backslash before each quote, as a C++ source has it. A backslash is
    // no name character, so it ends the match.
    QTest::newRow("style sheet, quoted url")
        << R"(url(\":/images/top_nav_bg.png\");)" << QStringList {":/images/top_nav_bg.png"};
    QTest::newRow("designer form")
        << R"(<iconset resource="../images/images.qrc"><normaloff>:/images/ic_help.png</normaloff></iconset>)"
        << QStringList {":/images/ic_help.png"};
    QTest::newRow("two on a line") << R"(on ? ":images/toggle-map-on.png" : ":images/toggle-map-off.png")"
                                   << QStringList {":images/toggle-map-on.png", ":images/toggle-map-off.png"};
    QTest::newRow("gif") << R"(new QMovie(":images/progress.gif"))" << QStringList {":images/progress.gif"};
    // The folder alone is no reference: a quote follows it where a name character is required.
    QTest::newRow("bare prefix") << "// the images under \":/images/\" that every window uses" << QStringList();
    // The match breaks off at the percent sign, after "toggle-", because a dot would have to come
    // there.
    QTest::newRow("name made at run time") << R"(QString(":/images/toggle-%1-on.png").arg(page))" << QStringList();
    // The colon is followed by "//host" and not by the folder, so a web path that happens to
    // contain images/ is not taken.
    QTest::newRow("web address") << R"("https://host/images/x.png")" << QStringList();
}

void TestImages::imageReferences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The scope operator picks the free function; without it the name would mean this test method.
    QCOMPARE(::imageReferences(text), expected);
}

void TestImages::bundledImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (auto it = imageSizes().cbegin(); it != imageSizes().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestImages::bundledImages()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    for (const QString &prefix : {QStringLiteral(":/images/"), QStringLiteral(":images/")}) {
        const QString fault = imageFault(prefix + name, size);
        QVERIFY2(fault.isEmpty(), qPrintable(prefix + name + " " + fault));
    }
}

void TestImages::sourceReferences()
{
    const QString sourceDir = QStringLiteral(PANORELL_SOURCE_DIR "/src");
    const QStringList pictureSuffixes = {"png", "gif", "jpg", "jpeg", "ico", "icns", "svg"};
    // Gathered over the whole tree, so one run lists all the faults instead of stopping at the
    // first.
    QStringList faults;
    int filesRead = 0;
    QDirIterator files(sourceDir, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        // Pictures are binary and could only give chance matches. The suffix is lowered first, so
        // LOGO.PNG is skipped too.
        if (pictureSuffixes.contains(info.suffix().toLower()))
            continue;
        QFile file(info.filePath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        ++filesRead;
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        for (int line = 0; line < lines.size(); ++line) {
            for (const QString &reference : ::imageReferences(lines[line])) {
                const QString where = QStringLiteral("src/%1:%2: %3")
                                          .arg(QDir(sourceDir).relativeFilePath(info.filePath()))
                                          .arg(line + 1)
                                          .arg(reference);
                // The iterator tells an unlisted name from a listed one; value() would hand back
                // an invalid size, and the fault would read as a wrong size.
                const auto size = imageSizes().constFind(bundleName(reference));
                if (size == imageSizes().cend()) {
                    faults << where + " is not a picture of the bundle";
                    continue;
                }
                const QString fault = imageFault(reference, size.value());
                if (!fault.isEmpty())
                    faults << where + " " + fault;
            }
        }
    }
    // Guards against a wrong source directory: with no file read the fault list would be empty and
    // the test would pass.
    QVERIFY2(filesRead > 0, qPrintable("no sources found under " + sourceDir));
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join('\n')));
}

void TestImages::busyAnimation()
{
    QMovie movie(QStringLiteral(":/images/progress.gif"));
    QVERIFY(movie.isValid());
    QVERIFY(movie.frameCount() > 1);

    // Every frame is whole, transparent around the dots, and differs from the one before it.
    QImageReader reader(QStringLiteral(":/images/progress.gif"));
    // Null until the first frame is stored, which keeps that frame out of the comparison below.
    QImage previous;
    for (int frame = 0; frame < movie.frameCount(); ++frame) {
        // Each read() moves on to the next frame; the loop counter serves only the bound and the
        // messages.
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(QString("frame %1: %2").arg(frame).arg(reader.errorString())));
        QCOMPARE(image.size(), imageSizes().value("progress.gif"));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(reader.nextImageDelay() > 0);
        if (!previous.isNull())
            QVERIFY2(image != previous, qPrintable(QString("frame %1 repeats the one before").arg(frame)));
        previous = image;
    }
}

void TestImages::statePairsDiffer_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    for (const char *page : {"home", "gallery", "playlist", "map"})
        QTest::newRow(page) << QString("toggle-%1-on.png").arg(page) << QString("toggle-%1-off.png").arg(page);
    QTest::newRow("login") << "btn_login.png"
                           << "btn_logout.png";
    QTest::newRow("slideshow") << "btn_playlist_start_slideshow.png"
                               << "btn_playlist_stop_slideshow.png";
}

// These pictures are the only sign of the state they show.
void TestImages::statePairsDiffer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QImage a(":/images/" + first);
    const QImage b(":/images/" + second);
    // A valid image differs from a null one, so without this check a pair with one picture absent
    // would pass.
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(a != b);
}

PANORELL_TEST_MAIN(TestImages)
#include "tst_images.moc"
