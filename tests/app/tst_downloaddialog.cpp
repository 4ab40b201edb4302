/*
 * Runs the download dialog on a real AutoUpdate against a local service and reads back what the
 * user would see: message, bar and visible buttons. The update object's signals drive the dialog,
 * and the dialog's OK button leads to the check before installing. init() builds a fresh pair for
 * each test and cleanup() deletes it; download() takes the pair through one whole attempt, good or
 * refused. The public key and the script path are static in AutoUpdate, so a test that changes one
 * has to put it back.
 */
#include "app/autoupdate.h"
#include "apps/desktopclient/adownloadupdatedialog.h"
#include "core/settings.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"
#include "support/hermetichome.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestDownloadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void downloadedPackageOffersApply();
    void packageRefusedAtApplySaysSo_data();
    void packageRefusedAtApplySaysSo();
    void failureLeavesOnlyCancelUntilReset();
    void longMessageWrapsWhole();
    void progressReachesTheBar_data();
    void progressReachesTheBar();
    void cancelAndEscapeReject_data();
    void cancelAndEscapeReject();

private:
    QString message() const { return dialog->findChild<QLabel *>("fMessage")->text(); }
    QDialogButtonBox *buttons() const { return dialog->findChild<QDialogButtonBox *>("fButtonBox"); }
    QProgressBar *bar() const { return dialog->findChild<QProgressBar *>("fProgressBar"); }
    // The buttons the user can see, by text.
    QStringList visibleButtons() const
    {
        QStringList texts;
        for (QAbstractButton *button : buttons()->buttons()) {
            // isVisible() is also false while the dialog itself is not shown, which is why init()
            // shows it. text() returns a copy, so removing the mnemonic's ampersand leaves the
            // button as it is.
            if (button->isVisible())
                texts << button->text().remove('&');
        }
        // Button order depends on the platform's style, so the names are sorted before tests
        // compare them.
        texts.sort();
        return texts;
    }
    void download(int packageSize);

    DevService dev;
    QTemporaryDir temporary;
    AutoUpdate *update = nullptr;
    ADownloadUpdateDialog *dialog = nullptr;
};

void TestDownloadDialog::initTestCase()
{
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    // On Unix QDir::tempPath() follows TMPDIR, so temporary files go to a folder that is removed
    // with the test object.
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    AutoUpdate::setUpdatePublicKeyForTesting(dev.updatePublicKeyPem());
}

void TestDownloadDialog::init()
{
    QVERIFY(dev.reset());
    update = new AutoUpdate(nullptr);
    dialog = new ADownloadUpdateDialog(update, nullptr);
    dialog->show();
    dialog->Reset();
}

void TestDownloadDialog::cleanup()
{
    // The dialog was built on update and goes first, so it is not left with a deleted object.
    delete dialog;
    delete update;
}

void TestDownloadDialog::download(int packageSize)
{
    QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper.", packageSize));
    update->checkAutoUpdateImpl(true, false);
    // Ready before the download starts, so the signal cannot slip by. It marks the end of the
    // attempt, not its success: tests with a refused package wait here too.
    QSignalSpy downloaded(update, &AutoUpdate::UpdateDownloaded);
    update->startDownload();
    QVERIFY(downloaded.wait(10000));
}

void TestDownloadDialog::form()
{
    // This one has not been Reset(), so it shows the form's own text; message() further down reads
    // the dialog from init(), which has.
    ADownloadUpdateDialog fresh(update, nullptr);
    QCOMPARE(fresh.objectName(), QString("ADownloadUpdateDialog"));
    QCOMPARE(fresh.size(), QSize(400, 118));
    QCOMPARE(fresh.windowTitle(), QString());
    QVERIFY(fresh.isModal());
    QCOMPARE(fresh.findChild<QLabel *>("fMessage")->text(), QString("Message"));
    // The form is laid out so that the message can wrap: the line's height follows the font, and the
    // bar and the buttons follow the line.
    fresh.layout()->activate();
    const QRect line = fresh.findChild<QLabel *>("fMessage")->geometry();
    QCOMPARE(line.topLeft(), QPoint(100, 20));
    QCOMPARE(line.width(), 271);
    QVERIFY(line.height() >= 20);
    const QRect progress = fresh.findChild<QProgressBar *>("fProgressBar")->geometry();
    // QRect::bottom() is the last row inside the rectangle, so + 1 means directly below. With a 20
    // pixel line, rows 20 to 39, the bar starts at 40 and ends at 62, and the buttons start at 62
    // + 8 = 70.
    QCOMPARE(progress, QRect(100, line.bottom() + 1, 271, 23));
    auto *box = fresh.findChild<QDialogButtonBox *>("fButtonBox");
    QCOMPARE(box->geometry(), QRect(110, progress.bottom() + 8, 271, 32));
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // During the download the dialog cannot be accepted: its OK button is hidden.
    QCOMPARE(message(), QString("Downloading update..."));
    QCOMPARE(visibleButtons(), QStringList {"Cancel"});
    QVERIFY(buttons()->button(QDialogButtonBox::Ok));
    QCOMPARE(bar()->value(), bar()->minimum());
}

void TestDownloadDialog::downloadedPackageOffersApply()
{
    QSignalSpy finished(dialog, &QDialog::finished);
    download(20000);
    QCOMPARE(message(), QString("Update downloaded"));
    QCOMPARE(visibleButtons(), (QStringList {"Apply", "Cancel"}));
    // The bar followed the package to its end.
    QVERIFY(bar()->maximum() > 20000);
    QCOMPARE(bar()->value(), bar()->maximum());

    // The update script's own check passes (its refusals are the next test's).
    CommandRecorder recorder;
    // The button reads Apply but is still the box's OK button. One command is expected in all: the
    // script with --check, before the dialog closes as accepted.
    QTest::mouseClick(buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(recorder.lines().size(), 1);
    QCOMPARE(recorder.lines().first().mid(1, 2), (QStringList {AutoUpdate::updateScriptPath(), "--check"}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    update->stopDownload(1);
}

void TestDownloadDialog::packageRefusedAtApplySaysSo_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("changed after its check") << "changed"
                                             << "Error: The update's signature is not valid.";
    // The stand-in's package carries no program: the update script, asked before the program quits,
    // refuses it.
    QTest::newRow("refused by the update script")
        << "script"
        << "Error: The update cannot be installed: the package holds no program.";
}

void TestDownloadDialog::packageRefusedAtApplySaysSo()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QSignalSpy finished(dialog, &QDialog::finished);
    download(20000);
    QCOMPARE(visibleButtons(), (QStringList {"Apply", "Cancel"}));
    QTemporaryDir installed;
    const QString script = installed.filePath("install-update.sh");
    QVERIFY(QFile::copy(QString(PANORELL_SOURCE_DIR) + "/resources/linux/install-update.sh", script));
    AutoUpdate::setUpdateScriptForTesting(script);
    // The guard also runs when a check returns early, so the override does not reach the next row
    // or test.
    const auto restore = qScopeGuard([] { AutoUpdate::setUpdateScriptForTesting(QString()); });
    QFile package(update->packagePath());
    if (fault == "changed") {
        // One byte is overwritten in place and the size stays the same, so only a check of the
        // content can notice. Closing the file before the click flushes the byte to disk.
        QVERIFY(package.open(QIODevice::ReadWrite) && package.seek(100) && package.putChar('X'));
        package.close();
    }

    QTest::mouseClick(buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(finished.size(), 0);
    QVERIFY(dialog->isVisible());
    QCOMPARE(message(), error);
    QCOMPARE(visibleButtons(), QStringList {"Cancel"});
    QVERIFY(!QFileInfo::exists(package.fileName()));
    // The check installed nothing and left nothing behind.
    QCOMPARE(QDir(installed.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {"install-update.sh"});
    update->stopDownload(0);
}

void TestDownloadDialog::failureLeavesOnlyCancelUntilReset()
{
    // The stand-in's package, cut to a page that is too small to be one.
    QVERIFY(dev.setRawAnswer("/downloads/PanorellWallpaperScreensaver-1.8.0.0.tar.gz", 200, "not here", "text/plain"));
    download(20000);
    // Eight bytes count as a missing file, while the 9000 further down get as far as the signature
    // check, so the size is looked at first.
    QCOMPARE(message(), QString("Error: File not found!"));
    QCOMPARE(buttons()->standardButtons(), QDialogButtonBox::Cancel);
    QCOMPARE(visibleButtons(), QStringList {"Cancel"});
    update->stopDownload(0);

    // A package that fails its signature check is refused in the same way.
    QVERIFY(dev.clearRules());
    // Reset() puts the OK button back into the box, still hidden: standardButtons() lists it and
    // visibleButtons() does not.
    dialog->Reset();
    QCOMPARE(buttons()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(visibleButtons(), QStringList {"Cancel"});
    QVERIFY(dev.setRawAnswer(
        "/downloads/PanorellWallpaperScreensaver-1.8.0.0.tar.gz", 200, QByteArray(9000, 'x'), "application/gzip"));
    download(20000);
    QCOMPARE(message(), QString("Error: The update's signature is not valid."));
    QCOMPARE(visibleButtons(), QStringList {"Cancel"});
    update->stopDownload(0);
}

// A build without the update key refuses the package with a sentence far wider than the label: it
// wraps, and every line of it stays inside the dialog and above the progress bar.
void TestDownloadDialog::longMessageWrapsWhole()
{
    AutoUpdate::setUpdatePublicKeyForTesting(QByteArray(" "));
    download(20000);
    // Put back before the first check, since a failing check would leave the function with the
    // blank key still set for later tests.
    AutoUpdate::setUpdatePublicKeyForTesting(dev.updatePublicKeyPem());
    update->stopDownload(0);
    auto *label = dialog->findChild<QLabel *>("fMessage");
    QVERIFY2(message().startsWith("Error: This build cannot check the update's signature."), qPrintable(message()));
    QVERIFY(label->fontMetrics().horizontalAdvance(message()) > label->width());
    // The layout takes up the longer text when events are handled, so the height is waited for.
    // heightForWidth() is what the wrapped text needs at the current width.
    QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height() * 2);
    QVERIFY(dialog->rect().contains(label->geometry()));
    QVERIFY(label->geometry().bottom() < bar()->geometry().top());
    QVERIFY(bar()->geometry().bottom() < buttons()->geometry().top());
    QVERIFY(dialog->rect().contains(buttons()->geometry()));
}

void TestDownloadDialog::progressReachesTheBar_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("received");
    QTest::newRow("announced size") << 9000 << 4000;
    // The size not announced: the bar's maximum follows as it is.
    QTest::newRow("size not announced") << -1 << 4000;
}

void TestDownloadDialog::progressReachesTheBar()
{
    QFETCH(int, total);
    QFETCH(int, received);
    // Emitted by hand, with no download behind them. The bar is read with no event loop in
    // between, so the slots have to run within the emit.
    emit update->ProgressMinimum(0);
    emit update->ProgressMaximum(total);
    emit update->Progress(received);
    QCOMPARE(bar()->maximum(), total);
    // With -1 as maximum QProgressBar pulls the minimum down to -1 as well, and 4000 lies outside
    // that range, so only the maximum is compared.
    if (total > 0) {
        QCOMPARE(bar()->minimum(), 0);
        QCOMPARE(bar()->value(), received);
    }
    // The next download starts the bar again.
    dialog->Reset();
    QCOMPARE(bar()->value(), bar()->minimum());
}

void TestDownloadDialog::cancelAndEscapeReject_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestDownloadDialog::cancelAndEscapeReject()
{
    QFETCH(bool, escape);
    QSignalSpy finished(dialog, &QDialog::finished);
    // Escape goes to the dialog itself, Cancel through the button box; both must end in a single
    // rejected finish.
    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

PANORELL_TEST_MAIN(TestDownloadDialog)

#include "tst_downloaddialog.moc"
