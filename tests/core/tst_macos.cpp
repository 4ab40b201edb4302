#include "commandrecorder.h"
#include "corestate.h"
#include "hermetichome.h"
#include "macos.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

// The eight writes, written out here as the screensaver expects them, with F for the folder.
QList<QStringList> expectedScreenSaverWrites(const QString &folder)
{
    const QStringList w = {"defaults", "-currentHost", "write"};
    return {
        w
            + QStringList {"com.apple.ScreenSaverPhotoChooser", "CustomFolderDict",
                "{identifier=\"" + folder + "\";name=PanorellPhotos;}"},
        w + QStringList {"com.apple.ScreenSaverPhotoChooser", "SelectedFolderPath", folder},
        w + QStringList {"com.apple.ScreenSaverPhotoChooser", "LastViewedPhotoPath", ""},
        w + QStringList {"com.apple.ScreenSaverPhotoChooser", "SelectedSource", "4"},
        w + QStringList {"com.apple.ScreenSaverPhotoChooser", "ShufflesPhotos", "1"},
        w + QStringList {"com.apple.ScreenSaver.iLifeSlideShows", "styleKey", "Classic"},
        w + QStringList {"com.apple.ScreenSaver.iLifeSlideShows", "SelectedSource", "3"},
        w
            + QStringList {"com.apple.screensaver", "moduleDict",
                "{moduleName = iLifeSlideshows;path = "
                "\"/System/Library/Frameworks/ScreenSaver.framework/Resources/iLifeSlideshows.saver\";"
                "type = 0;}"},
    };
}

struct ConfirmationSpy
{
    ConfirmationSpy()
    {
        previous = MacOS::setConfirmation([this](const QString &text, const QString &informative) {
            shown.append({text, informative});
        });
    }
    ~ConfirmationSpy() { MacOS::setConfirmation(previous); }
    MacOS::Confirmation previous;
    QList<QStringList> shown;
};

} // namespace

class TestMacOS : public QObject
{
    Q_OBJECT
private slots:
    void screenSaverWrites_data();
    void screenSaverWrites();
    void confirmationBox();
    void desktopScripts();
    void linuxActionsOnlyLog();
    void bringWindowToFront();
};

void TestMacOS::screenSaverWrites_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("confirm");

    QTest::newRow("plain, no box") << "jdoe" << false;
    QTest::newRow("plain, confirmed") << "jdoe" << true;
    QTest::newRow("blanks") << "John Doe" << true;
    QTest::newRow("quotes and shell") << "o'brien \"x\" $(rm -rf ~); `id` | & > *" << false;
    QTest::newRow("no user name") << "" << true;
}

void TestMacOS::screenSaverWrites()
{
    QFETCH(QString, userName);
    QFETCH(bool, confirm);

    CommandRecorder recorder;
    ConfirmationSpy confirmation;
    MacOS::setScreenSaverFor(userName, confirm);

    if (userName.isEmpty()) {
        QVERIFY(recorder.commands().isEmpty());
        QVERIFY(confirmation.shown.isEmpty());
        return;
    }
    const QString folder = "/Users/" + userName + "/Documents/Panorell/PanorellPhotos";
    QCOMPARE(recorder.lines(), expectedScreenSaverWrites(folder));
    for (const Command &command : recorder.commands())
        QCOMPARE(command.mode, Command::Wait);
    if (confirm) {
        const QList<QStringList> expected
            = {{"Screensaver set to Panorell", "Check playlists to include photos in your Screensaver."}};
        QCOMPARE(confirmation.shown, expected);
    } else {
        QVERIFY(confirmation.shown.isEmpty());
    }
}

void TestMacOS::confirmationBox()
{
    // The box itself: found while it runs modally, then dismissed with its one button.
    QString text;
    QString informative;
    QList<QAbstractButton *> buttons;
    bool defaultIsOk = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        informative = box->informativeText();
        buttons = box->buttons();
        defaultIsOk = box->defaultButton() == box->button(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    CommandRecorder recorder;
    MacOS::setScreenSaverFor("jdoe", true);
    QCOMPARE(text, QString("Screensaver set to Panorell"));
    QCOMPARE(informative, QString("Check playlists to include photos in your Screensaver."));
    QCOMPARE(buttons.size(), 1);
    QVERIFY(defaultIsOk);
}

void TestMacOS::desktopScripts()
{
    CommandRecorder recorder;
    const QString resources = QCoreApplication::applicationDirPath() + "/../Resources/";
    QTest::ignoreMessage(QtDebugMsg, qPrintable("running: \"osascript " + resources + "setdesktop.scpt\""));
    MacOS::runDesktopScript();
    MacOS::runOpenDesktopScript();
    const QList<QStringList> expected
        = {{"osascript", resources + "setdesktop.scpt"}, {"osascript", resources + "opendesktop.scpt"}};
    QCOMPARE(recorder.lines(), expected);
}

void TestMacOS::linuxActionsOnlyLog()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS has these tools");
#endif
    CommandRecorder recorder;
    ConfirmationSpy confirmation;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::setScreenSaver\\(\\), no photo slideshow"));
    MacOS::setScreenSaver(true);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::setDesktop\\(\\), "));
    MacOS::setDesktop();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::openDesktopSettings\\(\\), "));
    MacOS::openDesktopSettings();
    QVERIFY(recorder.commands().isEmpty());
    QVERIFY(confirmation.shown.isEmpty());
}

void TestMacOS::bringWindowToFront()
{
    QWidget main;
    QWidget other;
    main.show();
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    CoreState::mainWindow = &main;
    MacOS::bringWindowToFront();
    CoreState::mainWindow = nullptr;
    QTRY_COMPARE(QApplication::activeWindow(), &main);
}

PANORELL_TEST_MAIN(TestMacOS)
#include "tst_macos.moc"
