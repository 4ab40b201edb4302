/*
 * Runs small system programs through CommandRunner and checks the status, exit code, output and
 * logged warning that come back. The outcome rows share one test body, which registers the
 * expected warning before it starts the program. Detached commands return before their work is
 * done, so that test waits for a marker file. The last test puts a CommandRecorder in the runner's
 * place for the length of a block and shows that nothing is run meanwhile.
 */
#include "core/commandrunner.h"
#include "support/commandrecorder.h"
#include "support/hermetichome.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandRunner : public QObject
{
    Q_OBJECT
private slots:
    void argumentsReachTheProgramUnchanged();
    void outcomes_data();
    void outcomes();
    void detached();
    void recorderTakesThePlaceOfTheSystemRunner();
};

void TestCommandRunner::argumentsReachTheProgramUnchanged()
{
    // Shell syntax in an argument stays text: nothing is expanded, split or run.
    const QStringList tricky
        = {"two words", "it's \"quoted\"", "back\\slash", "$(touch pwned)", "a;b|c&&d", "*", "", "line\nbreak"};
    // printf reuses its format while arguments remain, so each argument comes back followed by a
    // zero byte. That keeps the empty argument and the one with a line break distinguishable in
    // the output.
    const CommandResult result = CommandRunner::execute("printf", QStringList {"%s\\0"} + tricky);
    QCOMPARE(result.status, CommandResult::Finished);
    QCOMPARE(result.exitCode, 0);
    QByteArray expected;
    for (const QString &arg : tricky)
        expected += arg.toUtf8() + '\0';
    QCOMPARE(result.standardOutput, expected);
    QVERIFY(!QFile::exists("pwned"));
}

void TestCommandRunner::outcomes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeoutMs");
    // The status is carried as an int and cast back for the comparison. An exit code of -1 is
    // expected wherever the program did not exit by itself.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("warning");

    QTest::newRow("success") << "true" << QStringList() << 5000 << int(CommandResult::Finished) << 0 << QString();
    QTest::newRow("missing tool") << "panorell-no-such-tool" << QStringList {"x"} << 5000
                                  << int(CommandResult::FailedToStart) << -1
                                  << "^command failed to start: panorell-no-such-tool x - ";
    QTest::newRow("failing tool") << "sh" << QStringList {"-c", "echo broken >&2; exit 3"} << 5000
                                  << int(CommandResult::Finished) << 3 << "^command exited with 3: sh -c .* - broken$";
    QTest::newRow("hanging tool") << "sleep" << QStringList {"30"} << 200 << int(CommandResult::TimedOut) << -1
                                  << "^command killed after 200 ms: sleep 30$";
    // $$ is the shell's own process id, so the shell ends by a signal and not with an exit code.
    QTest::newRow("crashing tool") << "sh" << QStringList {"-c", "kill -SEGV $$"} << 5000 << int(CommandResult::Crashed)
                                   << -1 << "^command crashed: sh -c";
}

void TestCommandRunner::outcomes()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, timeoutMs);
    QFETCH(int, status);
    QFETCH(int, exitCode);
    QFETCH(QString, warning);

    // An empty pattern means that no warning is registered; any other must match a message, or the
    // row fails.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const CommandResult result = CommandRunner::execute(program, arguments, timeoutMs);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.succeeded(), status == CommandResult::Finished && exitCode == 0);
    QCOMPARE(result.started(), status != CommandResult::FailedToStart);
}

void TestCommandRunner::detached()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    // The word after the script becomes $0 and the marker path $1, so the path is passed as data
    // and is not part of the script text.
    const CommandResult started = CommandRunner::startDetached("sh", {"-c", "echo done > \"$1\"", "sh", marker});
    QVERIFY(started.succeeded());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^command failed to start: panorell-no-such-tool"));
    const CommandResult missing = CommandRunner::startDetached("panorell-no-such-tool", {});
    QCOMPARE(missing.status, CommandResult::FailedToStart);
    QVERIFY(!missing.started());
}

void TestCommandRunner::recorderTakesThePlaceOfTheSystemRunner()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    {
        CommandRecorder recorder;
        // A real touch would start, so this status can only have come from the recorder.
        recorder.result.status = CommandResult::FailedToStart;
        const CommandResult result = CommandRunner::startDetached("touch", {marker});
        QCOMPARE(result.status, CommandResult::FailedToStart);
        QCOMPARE(recorder.commands().size(), 1);
        const Command command = recorder.commands().first();
        QCOMPARE(command.program, QString("touch"));
        QCOMPARE(command.arguments, QStringList {marker});
        QCOMPARE(command.mode, Command::Detached);
    }
    QVERIFY(!QFile::exists(marker));
    // Gone with the recorder: the system runner is back.
    QVERIFY(CommandRunner::execute("touch", {marker}).succeeded());
    // The same command now has its effect, which shows that the missing marker above was the
    // recorder's doing.
    QVERIFY(QFile::exists(marker));
}

PANORELL_TEST_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
