/*
 * Checks which commands the platform actions start, and what the user is told about them. A
 * CommandRecorder collects the commands, so a test can compare program, arguments and mode, and
 * can choose the result a command reports. A ConfirmationSpy takes the place of the message box,
 * except in the one test that looks at the box itself. The tests of the Linux actions choose the
 * desktop through XDG_CURRENT_DESKTOP and are skipped on macOS.
 */
#include "core/corestate.h"
#include "core/macos.h"
#include "support/commandrecorder.h"
#include "support/hermetichome.h"
#include "support/scopedenvironment.h"
#include "support/toolfolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

// The eight writes, written out here as the screensaver expects them, with F for the folder.
QList<QStringList> expectedScreenSaverWrites(const QString &folder)
{
    const QStringList w = {"defaults", "-currentHost", "write"};
    // The test compares whole lists, so the order counts as well as the content. An entry is one
    // program with separate arguments: a dictionary is a single argument, and the empty
    // LastViewedPhotoPath value is still an argument that must be there.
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

// Replaces the confirmation for as long as it lives and notes the text and informative text of
// each call, so no box opens to block the test.
struct ConfirmationSpy
{
    ConfirmationSpy()
    {
        // The handler keeps a pointer to this spy, so the spy must stay where it is until the
        // destructor puts the previous handler back.
        previous = MacOS::setConfirmation([this](const QString &text, const QString &informative) {
            shown.append({text, informative});
        });
    }
    // Without this, confirmationBox() would find no real box, and later calls would write into a
    // spy that no longer exists.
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
    void screenSaverStartCommand();
    void desktopSettingsCommand_data();
    void desktopSettingsCommand();
    void linuxActionsRunNoMacCommand();
    void desktopSettingsReasons_data();
    void desktopSettingsReasons();
    void desktopSettingsThatDoNotStartAreNamed();
    void bringWindowToFront();
};

void TestMacOS::screenSaverWrites_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("confirm");

    QTest::newRow("plain, no box") << "jdoe" << false;
    QTest::newRow("plain, confirmed") << "jdoe" << true;
    QTest::newRow("blanks") << "John Doe" << true;
    // Quotes, blanks and shell characters have to arrive in the arguments unchanged, neither split
    // nor expanded.
    QTest::newRow("quotes and shell") << "o'brien \"x\" $(rm -rf ~); `id` | & > *" << false;
    // Confirmation is asked for here, to show that a missing name suppresses the box as well as
    // the commands.
    QTest::newRow("no user name") << "" << true;
}

void TestMacOS::screenSaverWrites()
{
    QFETCH(QString, userName);
    QFETCH(bool, confirm);

    // Both helpers must exist before the call, or its commands and its box would not be caught.
    CommandRecorder recorder;
    ConfirmationSpy confirmation;
    MacOS::setScreenSaverFor(userName, confirm);

    if (userName.isEmpty()) {
        QVERIFY(recorder.commands().isEmpty());
        QVERIFY(confirmation.shown.isEmpty());
        return;
    }
    // For jdoe this gives /Users/jdoe/Documents/Panorell/PanorellPhotos, which the expected writes
    // use twice: inside the dictionary and as the plain path.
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
    // Queued before the call below, which blocks while the box is open; the timer then fires
    // inside the box's own event loop. The values are copied out because the checks run after the
    // box has been dismissed.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        informative = box->informativeText();
        buttons = box->buttons();
        defaultIsOk = box->defaultButton() == box->button(QMessageBox::Ok);
        // Without this click setScreenSaverFor() would not return.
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
    // The scripts are looked up relative to the running program. The ".." stays in the path, since
    // the comparison is made on the text as written.
    const QString resources = QCoreApplication::applicationDirPath() + "/../Resources/";
    // The quotes inside the message are the ones qDebug() puts round a QString.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("running: \"osascript " + resources + "setdesktop.scpt\""));
    MacOS::runDesktopScript();
    MacOS::runOpenDesktopScript();
    const QList<QStringList> expected
        = {{"osascript", resources + "setdesktop.scpt"}, {"osascript", resources + "opendesktop.scpt"}};
    QCOMPARE(recorder.lines(), expected);
}

void TestMacOS::screenSaverStartCommand()
{
    // The command is only built and looked at, not run, so this test works on any system.
    const Command command = MacOS::startScreenSaverCommand();
    QCOMPARE(QStringList(command.program) + command.arguments,
        (QStringList {"osascript", "-e", "tell application id \"com.apple.ScreenSaver.Engine\" to launch"}));
    QCOMPARE(command.mode, Command::Wait);
}

void TestMacOS::desktopSettingsCommand_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("GNOME") << "GNOME" << QStringList {"gnome-control-center", "background"};
    // The variable may hold several names separated by colons, and a known one is found after an
    // unknown one.
    QTest::newRow("Ubuntu's list") << "ubuntu:GNOME" << QStringList {"gnome-control-center", "background"};
    // Both names are known here, and Budgie's tool must win over GNOME's.
    QTest::newRow("Budgie before GNOME") << "Budgie:GNOME" << QStringList {"budgie-control-center", "background"};
    QTest::newRow("Cinnamon") << "X-Cinnamon" << QStringList {"cinnamon-settings", "backgrounds"};
    QTest::newRow("MATE") << "MATE" << QStringList {"mate-appearance-properties", "--show-page=background"};
    QTest::newRow("Plasma") << "KDE" << QStringList {"systemsettings", "kcm_wallpaper"};
    QTest::newRow("XFCE") << "XFCE" << QStringList {"xfdesktop-settings"};
    // Sway has no entry, so the search goes on to XFCE instead of giving up at the first name.
    QTest::newRow("unknown first, known later") << "Sway:XFCE" << QStringList {"xfdesktop-settings"};
    QTest::newRow("a desktop without one") << "LXQt" << QStringList();
    QTest::newRow("no desktop") << "" << QStringList();
}

void TestMacOS::desktopSettingsCommand()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, command);
    const Command found = MacOS::desktopSettingsCommand(desktop);
    // An empty program means that no settings window is known. It is turned into an empty list so
    // that these rows compare like the others.
    QCOMPARE(found.program.isEmpty() ? QStringList() : QStringList(found.program) + found.arguments, command);
    // A settings window lives on by itself; the program does not wait for it.
    QCOMPARE(found.mode, Command::Detached);
}

// Every platform action on this system, with a desktop that has settings of its own: the one command
// run is that desktop's, and no macOS tool is ever started.
void TestMacOS::linuxActionsRunNoMacCommand()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS has these tools");
#endif
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
    CommandRecorder recorder;
    ConfirmationSpy confirmation;
    // Each expected message is announced right before its call, and the pattern is anchored to the
    // name of the method that must print it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::setScreenSaver\\(\\), no photo slideshow"));
    MacOS::setScreenSaver(true);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::setDesktop\\(\\), "));
    MacOS::setDesktop();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::startScreenSaver\\(\\), no photo slideshow"));
    MacOS::startScreenSaver();
    QTest::ignoreMessage(QtDebugMsg, "running: \"gnome-control-center background\"");
    MacOS::openDesktopSettings();
    // Four actions have run by now, and only the last of them may have started a command.
    QCOMPARE(recorder.lines(), (QList<QStringList> {{"gnome-control-center", "background"}}));
    QCOMPARE(recorder.commands().first().mode, Command::Detached);
    // Not even setScreenSaver(true), which asks for a confirmation, may show one when nothing was
    // set.
    QVERIFY(confirmation.shown.isEmpty());
    QVERIFY(!MacOS::screenSaverUnavailableReason().isEmpty());

    // Without settings of the desktop's own nothing runs at all.
    ScopedEnvironment bare("XDG_CURRENT_DESKTOP", "");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MacOS::openDesktopSettings\\(\\), no background"));
    MacOS::openDesktopSettings();
    // Still the one command from the GNOME session; the second call has added none.
    QCOMPARE(recorder.commands().size(), 1);
}

void TestMacOS::desktopSettingsReasons_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("reason");
    // An empty reason means that the settings can be opened.
    QTest::newRow("installed") << "XFCE" << true << "";
    QTest::newRow("not installed") << "XFCE" << false
                                   << "The background settings need xfdesktop-settings, which is not installed.";
    // The tool is present in this row, so the answer must depend on the desktop and not merely on
    // what is installed.
    QTest::newRow("desktop without one") << "LXQt" << true
                                         << "This desktop (LXQt) has no background settings window the program "
                                            "knows of.";
    QTest::newRow("no desktop") << "" << true << "This session runs no desktop with background settings of its own.";
}

void TestMacOS::desktopSettingsReasons()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS opens its own settings");
#endif
    QFETCH(QString, desktop);
    QFETCH(bool, installed);
    QFETCH(QString, reason);
    // Whether the tool is found is decided by the row, not by what this machine has installed.
    ToolFolder tools(installed ? QStringList {"xfdesktop-settings"} : QStringList());
    ScopedEnvironment current("XDG_CURRENT_DESKTOP", desktop);
    QCOMPARE(MacOS::desktopSettingsUnavailableReason(), reason);
}

void TestMacOS::desktopSettingsThatDoNotStartAreNamed()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS opens its own settings");
#endif
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "KDE");
    CommandRecorder recorder;
    // The recorder hands this result back for the command, as if the program could not be started.
    recorder.result.status = CommandResult::FailedToStart;
    ConfirmationSpy confirmation;
    MacOS::openDesktopSettings();
    // The message names the program alone; its argument kcm_wallpaper is left out.
    const QList<QStringList> expected
        = {{"The background settings could not be opened.", "systemsettings did not start; is it installed?"}};
    QCOMPARE(confirmation.shown, expected);
}

void TestMacOS::bringWindowToFront()
{
    QWidget main;
    QWidget other;
    main.show();
    other.show();
    other.activateWindow();
    // The window system activates windows in its own time, so the check is repeated until it
    // holds. The other window must really be active first, or the last check would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    CoreState::mainWindow = &main;
    MacOS::bringWindowToFront();
    // Reset before the final check, because a failing check returns at once and would leave the
    // shared pointer aimed at a local widget.
    CoreState::mainWindow = nullptr;
    QTRY_COMPARE(QApplication::activeWindow(), &main);
}

PANORELL_TEST_MAIN(TestMacOS)
#include "tst_macos.moc"
