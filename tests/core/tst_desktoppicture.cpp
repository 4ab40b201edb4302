#include "core/desktoppicture.h"
#include "support/commandrecorder.h"
#include "support/hermetichome.h"
#include "support/scopedenvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString kScript = QStringLiteral(PANORELL_PROGRAM_DIR "/set-desktop-picture.sh");

// Records its name and arguments, one invocation per record, and answers the listing calls the way the
// real tool does.
const char kStandIn[] = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a in "$@"; do printf '\037%s' "$a"; done; printf '\036'; } >> "$RECORD"
case "${0##*/} $1" in
    "gsettings list-keys")
        printf 'picture-options\npicture-uri\n'
        [ -n "${DARK_KEY:-}" ] && printf 'picture-uri-dark\n' ;;
    "xfconf-query -c")
        [ "$3" = "-l" ] && printf '%s\n' /backdrop/screen0/monitor0/workspace0/last-image \
            /backdrop/screen0/monitor0/workspace0/color-style /backdrop/screen0/monitorHDMI-1/workspace1/last-image ;;
esac
[ "${FAIL_TOOL:-}" = "${0##*/}" ] && exit 1
exit 0
)";

// Compared as one whole argument, so blanks and line breaks count. The {uri} inside is filled in
// by script() just before the comparison.
const QString kPlasmaScript = QStringLiteral("var all = desktops();\n"
                                             "for (var i = 0; i < all.length; i++) {\n"
                                             "    var d = all[i];\n"
                                             "    d.wallpaperPlugin = 'org.kde.image';\n"
                                             "    d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
                                             "    d.writeConfig('Image', '{uri}');\n"
                                             "}");

// A folder of stand-in desktop tools plus the few real tools the script needs, used as its whole PATH,
// so a tool that is not stood in is missing whatever this machine has installed.
class ToolBox
{
public:
    explicit ToolBox(const QString &missing)
    {
        // The lookup goes through this process's own PATH, so a ToolBox has to be built before a
        // test replaces PATH. A tool that is not found is left out without an error.
        for (const char *real : {"od", "awk", "tr", "grep"}) {
            const QString found = QStandardPaths::findExecutable(real);
            if (!found.isEmpty())
                QFile::link(found, m_dir.filePath(real));
        }
        for (const QString &tool : {"gsettings", "dbus-send", "xfconf-query", "feh"}) {
            if (tool == missing)
                continue;
            // The tools share one body, which tells them apart by the file name it was started
            // under. It writes its record before it answers or fails, so a call that exits 1 is
            // still recorded.
            QFile file(m_dir.filePath(tool));
            file.open(QIODevice::WriteOnly);
            file.write(kStandIn);
            file.close();
            // Without the execute bit the shell would not run the file, and a tool meant to be
            // present would look absent.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString path() const { return m_dir.path(); }
    QString recordPath() const { return m_dir.filePath("record"); }

    QList<QStringList> calls() const
    {
        QFile record(recordPath());
        QList<QStringList> out;
        if (!record.open(QIODevice::ReadOnly))
            return out;
        // Control characters separate the fields because arguments may hold blanks, quotes and
        // line breaks, as the Plasma script does. "feh\x1f--bg-fill\x1f/p\x1e" splits into one
        // call and an empty tail, which is skipped, and the call becomes {"feh", "--bg-fill",
        // "/p"}.
        for (const QByteArray &call : record.readAll().split('\x1e')) {
            if (!call.isEmpty())
                out.append(QString::fromUtf8(call).split(QChar('\x1f')));
        }
        return out;
    }

private:
    // The folder is deleted with this object, so the ToolBox must outlive the script run and the
    // reading of its record.
    QTemporaryDir m_dir;
};

// Returns the script's exit code, or -1 when it did not start, did not finish within ten seconds
// or crashed. No expected code is -1, so these cases fail the comparison. After a timeout errors
// is left untouched.
int runScript(const ToolBox &tools, const QStringList &arguments, const QMap<QString, QString> &variables,
    QByteArray *errors = nullptr)
{
    // Starts empty instead of copying the system environment, so the DISPLAY or
    // XDG_CURRENT_DESKTOP of the session running the tests cannot steer the script.
    QProcessEnvironment environment;
    environment.insert("PATH", tools.path());
    environment.insert("RECORD", tools.recordPath());
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start("/bin/sh", QStringList {kScript} + arguments);
    if (!process.waitForFinished(10000))
        return -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

using Variables = QMap<QString, QString>;

// Runs the commands for real, with the script of the program's folder in place of the one beside this
// test, which has none.
class ShippedScriptRunner : public CommandRunner
{
public:
    // Installs itself for its own lifetime and keeps the runner it displaced, which the destructor
    // puts back. Objects of this kind must therefore end in the reverse order of their creation.
    ShippedScriptRunner()
        : m_previous(CommandRunner::setInstance(this))
    {
    }
    ~ShippedScriptRunner() override { CommandRunner::setInstance(m_previous); }
    CommandResult run(const Command &command) override
    {
        Command shipped = command;
        // The script path is one of the arguments, since the program is /bin/sh. The picture path
        // and the rest of the command pass through as DesktopPicture built them.
        shipped.arguments.replaceInStrings(DesktopPicture::scriptPath(), kScript);
        // Calls the system runner directly; going through the installed runner would lead back
        // here.
        return SystemCommandRunner().run(shipped);
    }

private:
    CommandRunner *m_previous;
};

} // namespace

// The alias is needed here as well as convenient: the comma in QMap<QString, QString> would split
// the macro's argument in two. The declaration lets the type be a table column.
Q_DECLARE_METATYPE(Variables)

class TestDesktopPicture : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs these slots by name: the one ending in _data fills the table, and its partner
    // then runs once for each row. Both names must change together.
    void appleScriptCommand_data();
    void appleScriptCommand();
    void setRunsTheShippedScript();
    void script_data();
    void script();
    void scriptRefusesBadCalls_data();
    void scriptRefusesBadCalls();
    void failureIsReportedOnce_data();
    void failureIsReportedOnce();
};

void TestDesktopPicture::appleScriptCommand_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << "/tmp/a.jpg"
                           << "/tmp/a.jpg";
    QTest::newRow("blank") << "/tmp/my photo.jpg"
                           << "/tmp/my photo.jpg";
    QTest::newRow("double quote") << "/tmp/say \"hi\".jpg"
                                  << "/tmp/say \\\"hi\\\".jpg";
    QTest::newRow("backslash") << "/tmp/back\\slash.jpg"
                               << "/tmp/back\\\\slash.jpg";
    // Pins the order of escaping. The path holds \" and must become \\\", the backslash doubled
    // and the quote given its own. Escaping quotes first and backslashes second would give four
    // backslashes and a bare quote, which would end the AppleScript string early.
    QTest::newRow("backslash before quote") << "/tmp/x\\\".jpg"
                                            << "/tmp/x\\\\\\\".jpg";
    // Neither character is special in an AppleScript string. The %1 would be lost if the path were
    // put into a template that is then filled again with QString::arg().
    QTest::newRow("single quote and percent") << "/tmp/it's 100%1.jpg"
                                              << "/tmp/it's 100%1.jpg";
}

void TestDesktopPicture::appleScriptCommand()
{
    QFETCH(QString, path);
    QFETCH(QString, literal);
    const Command command = DesktopPicture::appleScriptCommand(path);
    QCOMPARE(command.program, QString("osascript"));
    QCOMPARE(command.mode, Command::Wait);
    const QStringList expected = {"-e",
        "tell application \"System Events\"\n"
        "set theDesktops to a reference to every desktop\n"
        "repeat with x from 1 to (count theDesktops)\n"
        "set picture of item x of the theDesktops to \""
            + literal
            + "\"\n"
              "end repeat\n"
              "end tell"};
    QCOMPARE(command.arguments, expected);
}

void TestDesktopPicture::setRunsTheShippedScript()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS sets the picture through System Events");
#endif
    CommandRecorder recorder;
    const QString path = "/tmp/a b/'c' \"d\".jpg";
    DesktopPicture::set(path);
    // The path is an argument of its own, so its blanks and quotes arrive unescaped. The script is
    // expected beside the running test binary, which differs from kScript.
    const QList<QStringList> expected
        = {{"/bin/sh", QCoreApplication::applicationDirPath() + "/set-desktop-picture.sh", path}};
    QCOMPARE(recorder.lines(), expected);
    QCOMPARE(recorder.commands().first().mode, Command::Wait);
    // The program carries the script beside it.
    QVERIFY(QFile::exists(kScript));
}

void TestDesktopPicture::script_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("missingTool");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<QStringList>>("calls");

    // The single quotes belong to the argument: gsettings reads the value as a quoted string.
    const QStringList gnomeSet = {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", "'{uri}'"};
    const QStringList gnomeList = {"gsettings", "list-keys", "org.gnome.desktop.background"};
    const QStringList gnomeDark = {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", "'{uri}'"};
    const QList<QStringList> gnome = {gnomeSet, gnomeList, gnomeDark};
    const QStringList xfce = {"xfconf-query", "-c", "xfce4-desktop"};

    QTest::newRow("GNOME") << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DARK_KEY", "1"}} << "" << 0 << gnome;
    QTest::newRow("Ubuntu's GNOME") << Variables {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"DARK_KEY", "1"}} << "" << 0
                                    << gnome;
    QTest::newRow("GNOME before 42") << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}} << "" << 0
                                     << QList<QStringList> {gnomeSet, gnomeList};
    QTest::newRow("Cinnamon") << Variables {{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}} << "" << 0
                              << QList<QStringList> {
                                     {"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", "'{uri}'"},
                                     {"gsettings", "list-keys", "org.cinnamon.desktop.background"}};
    // MATE's key takes a plain file path, so there is no URI, no quoting and no listing of keys.
    QTest::newRow("MATE") << Variables {{"XDG_CURRENT_DESKTOP", "MATE"}} << "" << 0
                          << QList<QStringList> {
                                 {"gsettings", "set", "org.mate.background", "picture-filename", "{path}"}};
    QTest::newRow("Plasma") << Variables {{"XDG_CURRENT_DESKTOP", "KDE"}} << "" << 0
                            << QList<QStringList> {{"dbus-send", "--session", "--print-reply",
                                   "--dest=org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                                   "string:" + kPlasmaScript}};
    QTest::newRow("XFCE, every monitor and workspace")
        << Variables {{"XDG_CURRENT_DESKTOP", "XFCE"}} << "" << 0
        << QList<QStringList> {xfce + QStringList {"-l"},
               xfce + QStringList {"-p", "/backdrop/screen0/monitor0/workspace0/last-image", "-s", "{path}"},
               xfce + QStringList {"-p", "/backdrop/screen0/monitorHDMI-1/workspace1/last-image", "-s", "{path}"}};
    QTest::newRow("plain X session") << Variables {{"DISPLAY", ":5"}} << "" << 0
                                     << QList<QStringList> {{"feh", "--bg-fill", "{path}"}};
    QTest::newRow("unknown desktop on X") << Variables {{"XDG_CURRENT_DESKTOP", "Fancy"}, {"DISPLAY", ":5"}} << "" << 0
                                          << QList<QStringList> {{"feh", "--bg-fill", "{path}"}};
    QTest::newRow("no desktop, no display") << Variables() << "" << 1 << QList<QStringList>();
    // Exit code 127, the shell's own code for a command not found, keeps an absent tool apart from
    // one that ran and refused, which gives 1.
    QTest::newRow("gsettings missing") << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}} << "gsettings" << 127
                                       << QList<QStringList>();
    QTest::newRow("feh missing") << Variables {{"DISPLAY", ":5"}} << "feh" << 127 << QList<QStringList>();
    // The first set call is recorded and fails, and the script must stop there, without listing
    // the keys.
    QTest::newRow("gsettings fails") << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"FAIL_TOOL", "gsettings"}} << ""
                                     << 1 << QList<QStringList> {gnomeSet};
    QTest::newRow("Plasma refuses") << Variables {{"XDG_CURRENT_DESKTOP", "KDE"}, {"FAIL_TOOL", "dbus-send"}} << "" << 1
                                    << QList<QStringList> {{"dbus-send", "--session", "--print-reply",
                                           "--dest=org.kde.plasmashell", "/PlasmaShell",
                                           "org.kde.PlasmaShell.evaluateScript", "string:" + kPlasmaScript}};
}

void TestDesktopPicture::script()
{
    QFETCH(Variables, variables);
    QFETCH(QString, missingTool);
    QFETCH(int, exitCode);
    QFETCH(QList<QStringList>, calls);

    QTemporaryDir pictures;
    // Each odd part of the name would change if it were expanded or decoded on the way: blanks,
    // quotes, the backslash, $HOME, %20 and the asterisk.
    const QString path = pictures.filePath("my pic 'one' \"two\" back\\slash $HOME %20 *.jpg");
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    // Slashes stay as they are and other special characters are encoded: a blank becomes %20, the
    // literal %20 becomes %2520, and ' becomes %27, so it cannot close the quotes around the
    // gsettings value. The next check decodes the URI again to prove the expected value itself.
    const QString uri = "file://" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    QCOMPARE(QUrl(uri).toLocalFile(), path);

    ToolBox tools(missingTool);
    QByteArray errors;
    QCOMPARE(runScript(tools, {path}, variables, &errors), exitCode);
    if (exitCode != 0)
        QVERIFY2(!errors.trimmed().isEmpty(), "a failure says why");

    // The row's calls were fetched into a local copy, so filling in the placeholders leaves the
    // table unchanged.
    for (QStringList &call : calls) {
        for (QString &arg : call)
            arg.replace("{uri}", uri).replace("{path}", path);
    }
    QCOMPARE(tools.calls(), calls);
}

void TestDesktopPicture::scriptRefusesBadCalls_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("no argument") << QStringList() << 2;
    QTest::newRow("two arguments") << QStringList {"/tmp/a.jpg", "/tmp/b.jpg"} << 2;
    // Looks like an option; passed on, feh would take it as a switch and not as a picture.
    QTest::newRow("relative path") << QStringList {"--bg-center"} << 2;
    QTest::newRow("missing file") << QStringList {"/nonexistent/panorell.jpg"} << 1;
}

void TestDesktopPicture::scriptRefusesBadCalls()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    // All tools are present and both a desktop and a display are set, so an empty record shows
    // that the script refused before it reached a tool. With parentheses in place of the braces
    // this line would declare a function.
    ToolBox tools {QString()};
    QCOMPARE(runScript(tools, arguments, {{"DISPLAY", ":5"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}), exitCode);
    QVERIFY(tools.calls().isEmpty());
}

void TestDesktopPicture::failureIsReportedOnce_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("missingTool");
    // An empty report marks a row where setting the picture must succeed and nothing may be
    // reported.
    QTest::addColumn<QString>("report");
    // The package is named as the README names it, which is what the user installs.
    const auto missing = [](const QString &tool, const QString &package) {
        return QString("This desktop sets its picture with %1, which is not installed. Install the package %2 and "
                       "the next wallpaper will show.")
            .arg(tool, package);
    };
    QTest::newRow("feh missing on a plain X session")
        << Variables {{"DISPLAY", ":5"}} << "feh" << missing("feh", "feh");
    QTest::newRow("gsettings missing on GNOME")
        << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}} << "gsettings" << missing("gsettings", "libglib2.0-bin");
    QTest::newRow("gsettings missing on MATE")
        << Variables {{"XDG_CURRENT_DESKTOP", "MATE"}} << "gsettings" << missing("gsettings", "libglib2.0-bin");
    QTest::newRow("xfconf-query missing on XFCE")
        << Variables {{"XDG_CURRENT_DESKTOP", "XFCE"}} << "xfconf-query" << missing("xfconf-query", "xfconf");
    QTest::newRow("dbus-send missing on Plasma")
        << Variables {{"XDG_CURRENT_DESKTOP", "KDE"}} << "dbus-send" << missing("dbus-send", "dbus");
    QTest::newRow("the tool refuses")
        << Variables {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"FAIL_TOOL", "gsettings"}} << ""
        << "The desktop's tool did not take the picture: gsettings could not set org.gnome.desktop.background "
           "picture-uri";
    QTest::newRow("no desktop, no display")
        << Variables() << ""
        << "The desktop's tool did not take the picture: no known desktop (XDG_CURRENT_DESKTOP='') and no X display";
    QTest::newRow("set") << Variables {{"DISPLAY", ":5"}} << ""
                         << "";
}

// The shipped script run for real: a picture that cannot be set is reported once a run, naming the
// missing tool; a second failure is only logged.
void TestDesktopPicture::failureIsReportedOnce()
{
#ifdef Q_OS_MACOS
    QSKIP("macOS sets the picture through System Events");
#endif
    QFETCH(Variables, variables);
    QFETCH(QString, missingTool);
    QFETCH(QString, report);
    QList<QStringList> reports;
    const DesktopPicture::Reporter previous
        = DesktopPicture::setReporter([&](const QString &text, const QString &informative) {
              reports.append({text, informative});
          });
    // Runs on early returns too, which is how a failed QCOMPARE leaves the test. The reporter
    // refers to the local list of reports, so it must not stay installed after this function.
    const auto restore = qScopeGuard([&] { DesktopPicture::setReporter(previous); });

    ShippedScriptRunner runner;
    // Built before PATH is replaced below, because it looks up the real tools through the current
    // PATH.
    ToolBox tools(missingTool);
    ScopedEnvironment path("PATH", tools.path());
    ScopedEnvironment record("RECORD", tools.recordPath());
    // Holds the guards until the test ends; as plain locals of the loop they would undo their
    // change after each pass.
    std::vector<std::unique_ptr<ScopedEnvironment>> session;
    // All three names are set for every row, with an empty value where the row gives none, so the
    // real session's values do not reach the script.
    for (const char *name : {"DISPLAY", "XDG_CURRENT_DESKTOP", "FAIL_TOOL"})
        session.emplace_back(new ScopedEnvironment(name, variables.value(name)));
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("wall.jpg");
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const CommandResult first = DesktopPicture::set(picture);
    QCOMPARE(first.succeeded(), report.isEmpty());
    // Empty when the tool ran and refused, as well as on success, so succeeded() is needed to tell
    // those two apart.
    QCOMPARE(DesktopPicture::missingTool(first), missingTool);
    DesktopPicture::set(picture);
    // Lets the event loop run, so that a report delivered through it arrives before the list is
    // checked, including an unwanted second one.
    QTest::qWait(50);
    if (report.isEmpty()) {
        QVERIFY(reports.isEmpty());
        return;
    }
    // Two failed calls must leave exactly one entry. Failing rows share a process and each expects
    // its own report, so the memory of having reported must start afresh between rows.
    QCOMPARE(reports, (QList<QStringList> {{"The wallpaper could not be set.", report}}));
}

PANORELL_TEST_MAIN(TestDesktopPicture)
#include "tst_desktoppicture.moc"
