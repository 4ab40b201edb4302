/*
 * Checks the text helpers of the logging code, the levels read from the settings, and the two log
 * windows. The helpers and levels are compared row by row with fixed values, and LogBrowser is
 * watched through its signal. LogBrowserDialog is driven like a user would do it, with clicks and
 * key presses. Its save() blocks while a modal window is open, so those tests first set up a
 * ModalDriver, whose timer fires inside that window's event loop and answers it.
 */
#include "core/logbrowser.h"
#include "core/logbrowserdialog.h"
#include "core/logging.h"
#include "core/settings.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

namespace {

// Answers each modal window that comes up while it lives (a file dialog, then perhaps a message box),
// once, and keeps the windows' titles and texts for the test to look at.
class ModalDriver
{
public:
    // Create the driver before the call that opens a window, since that call does not return until
    // the window is answered. The lambda refers to this object, but the connection ends with the
    // timer, which is a member, so it cannot run after the driver is gone.
    explicit ModalDriver(std::function<void(QWidget *)> act)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, act] {
            QWidget *modal = QApplication::activeModalWidget();
            // A tick does nothing while no modal window is up, while it is not yet visible, or
            // when it has had its answer.
            if (!modal || !modal->isVisible() || modal == handled)
                return;
            // Recorded before act runs, so a tick that comes while act is still busy does not
            // answer the same window twice.
            handled = modal;
            // Title and text are taken first, because act may close the window.
            titles << modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                texts << box->text();
            act(modal);
        });
        poll.start(10);
    }
    QStringList titles;
    QStringList texts;

private:
    QTimer poll;
    // A QPointer turns null when the window is deleted. A plain pointer could match a later window
    // that happens to get the same address, and that one would never be answered.
    QPointer<QWidget> handled;
};

// Finds a button at any depth by its exact text; the result is null if there is none, so callers
// have to check it.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Enters `path` in the dialog's file name field as a user would type it. QFileDialog::selectFile()
// leaves that field alone once it has the focus (so as not to undo what a user is typing), and the
// dialog gives it the focus when its window becomes active, at a moment of its own: selectFile() would
// then change only the folder and keep the proposed name.
void typeFileName(QFileDialog *dialog, const QString &path)
{
    auto *field = dialog->findChild<QLineEdit *>("fileNameEdit");
    // On failure this leaves only the helper, and the caller still goes on to accept the dialog.
    QVERIFY(field);
    field->setText(path);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Needed for value<QtMsgType>() on the recorded signal arguments; it has to stand outside any
// namespace and before its first use.
Q_DECLARE_METATYPE(QtMsgType)

class TestLogViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void quoteString_data();
    void quoteString();
    void prettyPrint_data();
    void prettyPrint();
    void levelsComeFromTheSettings_data();
    void levelsComeFromTheSettings();

    void browserRelaysMessagesUnchanged();
    void dialogLayoutAndClear();
    void escapeDoesNotCloseButClosingDoes();
    void saveWritesTheText();
    void saveCancelledWritesNothing();
    void saveToAnUnwritablePlaceWarns();
};

void TestLogViewer::initTestCase()
{
    // QSignalSpy stores signal arguments by their registered type, so the registration comes
    // before any spy is made.
    qRegisterMetaType<QtMsgType>();
    // The test of the levels uses Settings::settings directly, so the settings are set up once
    // before the other slots run.
    Settings::initialize();
}

void TestLogViewer::quoteString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "abc"
                           << "\"abc\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("inner quotes") << "say \"hi\""
                                  << "\"say \\\"hi\\\"\"";
    // The one character becomes four: the opening quote, a backslash, the quote itself and the
    // closing quote.
    QTest::newRow("only a quote") << "\""
                                  << "\"\\\"\"";
}

void TestLogViewer::quoteString()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    // Without the :: the name would mean this test slot, not the function under test; the same
    // goes for prettyPrint below.
    QCOMPARE(::quoteString(text), quoted);
}

void TestLogViewer::prettyPrint_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QVariantMap nested;
    nested.insert("z", QVariantList {1, "a\"b"});
    nested.insert("a", true);
    // A QVariantHash has no order of its own, so the sorted result expected for it must come from
    // prettyPrint().
    QVariantHash hash;
    hash.insert("b", 2);
    hash.insert("a", 1);

    QTest::newRow("number") << QVariant(42) << "42";
    QTest::newRow("string") << QVariant("x\"y") << "\"x\\\"y\"";
    // An empty list and an empty map give the same text, so the output does not tell them apart.
    QTest::newRow("empty list") << QVariant(QVariantList()) << "{}";
    QTest::newRow("list") << QVariant(QVariantList {1, "two", 3.5}) << "{1,\"two\",3.5}";
    QTest::newRow("string list") << QVariant(QStringList {"a", "b"}) << "{\"a\",\"b\"}";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << "{}";
    // Map entries are joined with "; " and list items with a bare comma. The string a"b inside the
    // list is quoted as quoteString() does it, so nesting goes through the same rules.
    QTest::newRow("map in key order, nested") << QVariant(nested) << "{a=true; z={1,\"a\\\"b\"}}";
    QTest::newRow("hash in key order") << QVariant(hash) << "{a=1; b=2}";
    QTest::newRow("list of maps") << QVariant(QVariantList {QVariantMap {{"k", "v"}}, QVariantMap()})
                                  << "{{k=\"v\"},{}}";
}

void TestLogViewer::prettyPrint()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(::prettyPrint(value), text);
}

void TestLogViewer::levelsComeFromTheSettings_data()
{
    QTest::addColumn<QVariant>("jsonSetting");
    QTest::addColumn<QVariant>("folderSetting");
    QTest::addColumn<int>("json");
    QTest::addColumn<int>("folder");
    // An invalid QVariant stands for a setting that is not stored; both levels then fall back to
    // 4.
    QTest::newRow("unset") << QVariant() << QVariant() << 4 << 4;
    QTest::newRow("stored as text") << QVariant("1") << QVariant("7") << 1 << 7;
    QTest::newRow("stored as numbers") << QVariant(0) << QVariant(9) << 0 << 9;
}

void TestLogViewer::levelsComeFromTheSettings()
{
    QFETCH(QVariant, jsonSetting);
    QFETCH(QVariant, folderSetting);
    QFETCH(int, json);
    QFETCH(int, folder);

    // Settings outlast a row, so without the removal the "unset" case could see values stored
    // earlier.
    Settings::settings->remove("kJsonReplyLoggingLevel");
    Settings::settings->remove("kFolderWatchingLoggingLevel");
    if (jsonSetting.isValid())
        Settings::set("kJsonReplyLoggingLevel", jsonSetting);
    if (folderSetting.isValid())
        Settings::set("kFolderWatchingLoggingLevel", folderSetting);
    // No row expects -1, so a matching level proves that initialize() assigned it.
    Logging::kJsonReplyLoggingLevel = -1;
    Logging::kFolderWatchingLoggingLevel = -1;

    // The messages expected here also check that initialize() logs the level it ended up with.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("kJsonReplyLoggingLevel: %1").arg(json)));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("kFolderWatchingLoggingLevel: %1").arg(folder)));
    Logging::initialize();
    QCOMPARE(Logging::kJsonReplyLoggingLevel, json);
    QCOMPARE(Logging::kFolderWatchingLoggingLevel, folder);
}

void TestLogViewer::browserRelaysMessagesUnchanged()
{
    LogBrowser browser;
    QSignalSpy spy(&browser, &LogBrowser::sendMessage);
    // The angle brackets show that the text is passed on raw, with no HTML escaping on the way.
    browser.outputMessage(QtWarningMsg, "disk <full>");
    browser.outputMessage(QtDebugMsg, QString());
    browser.show();

    // Counted after show(), so showing the browser must not send a message of its own.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<QtMsgType>(), QtWarningMsg);
    QCOMPARE(spy.at(0).at(1).toString(), QString("disk <full>"));
    QCOMPARE(spy.at(1).at(0).value<QtMsgType>(), QtDebugMsg);
    QVERIFY(spy.at(1).at(1).toString().isEmpty());
}

void TestLogViewer::dialogLayoutAndClear()
{
    LogBrowserDialog dialog;
    QVERIFY(!dialog.parentWidget());
    QCOMPARE(dialog.size(), QSize(400, 300));

    auto *text = dialog.findChild<QTextBrowser *>();
    QVERIFY(text);
    QCOMPARE(text->font().family(), QString("Courier"));
    QCOMPARE(text->font().pointSize(), 9);
    // QCOMPARE wants the same type on both sides, hence the cast of the enum value.
    QCOMPARE(text->font().weight(), int(QFont::Normal));

    // The buttons sit on one row below the text, pushed to the right by the stretch, "clear" first.
    QPushButton *clear = button(&dialog, "clear");
    QPushButton *send = button(&dialog, "Send To Support");
    QVERIFY(clear && send);
    dialog.show();
    // Positions are compared below, and the layout has placed the widgets only once the dialog is
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(clear->geometry().top() > text->geometry().bottom());
    QCOMPARE(send->geometry().top(), clear->geometry().top());
    QVERIFY(clear->geometry().right() < send->geometry().left());
    auto *row = dialog.layout()->itemAt(1)->layout();
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins());
    QVERIFY(row->itemAt(0)->spacerItem());
    // itemAt() gives a plain QLayout, which has no stretch(), so the row is cast to the box layout
    // it is expected to be.
    QCOMPARE(static_cast<QHBoxLayout *>(row)->stretch(0), 10);
    QCOMPARE(row->itemAt(1)->widget(), clear);
    QCOMPARE(row->itemAt(2)->widget(), send);

    text->setPlainText("line one\nline two");
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(text->toPlainText().isEmpty());

    // The parent is declared first so that the child is destroyed first. The other way round the
    // parent would delete a child that lives on the stack.
    QWidget parent;
    LogBrowserDialog child(&parent);
    QCOMPARE(child.parentWidget(), &parent);
}

void TestLogViewer::escapeDoesNotCloseButClosingDoes()
{
    LogBrowserDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The key is sent to the text view as well, since a key it does not use travels up to the
    // dialog.
    QTest::keyClick(dialog.findChild<QTextBrowser *>(), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(rejected.count(), 0);

    // QDialog handles both Escape and closing through reject(), so holding back the one must not
    // block the other.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
}

void TestLogViewer::saveWritesTheText()
{
    const QString target = HermeticHome::instance()->path() + "/saved-log.txt";
    QFile::remove(target);
    // An earlier, longer file is replaced whole, not overwritten in part.
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is far longer than the new text. If it were not truncated, a tail of x
        // characters would show up in the final comparison.
        old.write(QByteArray(4096, 'x'));
    }

    LogBrowserDialog dialog;
    dialog.findChild<QTextBrowser *>()->setPlainText(QString::fromUtf8("first line\nzweite Zeile: äöü"));

    QString proposed;
    QStringList filters;
    ModalDriver driver([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        if (!fileDialog)
            return;
        // The proposed name is read before the target is typed over it.
        proposed = fileDialog->selectedFiles().value(0);
        filters = fileDialog->nameFilters();
        // The target exists already, so the dialog would otherwise ask before overwriting and open
        // one more window.
        fileDialog->setOption(QFileDialog::DontConfirmOverwrite);
        typeFileName(fileDialog, target);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast to the base
        // class.
        static_cast<QDialog *>(fileDialog)->accept();
    });
    dialog.save();

    QCOMPARE(driver.titles, QStringList {"Save Log Output"});
    QCOMPARE(proposed, QDir::homePath() + "/logfile.txt");
    QCOMPARE(filters, QStringList({"Text Files (*.txt)", "All Files (*)"}));
    // Comparing bytes checks the encoding too: the umlauts must be stored as UTF-8.
    QCOMPARE(readAll(target), QString::fromUtf8("first line\nzweite Zeile: äöü").toUtf8());
}

void TestLogViewer::saveCancelledWritesNothing()
{
    const QString proposed = QDir::homePath() + "/logfile.txt";
    // Cancelling leaves the proposed name in place, so this is the file a wrongly continued save
    // would write. It is removed first so that its absence afterwards proves something.
    QFile::remove(proposed);
    LogBrowserDialog dialog;
    dialog.findChild<QTextBrowser *>()->setPlainText("text");

    ModalDriver driver([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    dialog.save();

    QCOMPARE(driver.titles, QStringList {"Save Log Output"});
    QVERIFY(!QFile::exists(proposed));
}

void TestLogViewer::saveToAnUnwritablePlaceWarns()
{
    // Nobody, not even root, can make a file in /proc.
    const QString target = "/proc/<log>.txt";
    LogBrowserDialog dialog;
    dialog.findChild<QTextBrowser *>()->setPlainText("text");

    // Two windows come up in turn during the one save() call: the file dialog, then the warning
    // about the failed write. The driver runs this once for each.
    ModalDriver driver([&](QWidget *modal) {
        if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
            typeFileName(fileDialog, target);
            static_cast<QDialog *>(fileDialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // The click ends the box's event loop, which lets save() return.
            box->button(QMessageBox::Ok)->click();
        }
    });
    dialog.save();

    QCOMPARE(driver.titles, QStringList({"Save Log Output", "Error"}));
    // The box shows rich text, so the <log> in the name must appear as &lt;log&gt;; unescaped it
    // would be taken for a tag and vanish from the message.
    QCOMPARE(driver.texts,
        QStringList {"<nobr>File '" + target.toHtmlEscaped()
            + "'<br/>cannot be opened for writing.<br/><br/>The log output could <b>not</b> be saved!</nobr>"});
    QVERIFY(!QFile::exists(target));
}

PANORELL_TEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
