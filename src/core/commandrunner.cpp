/*
 * Starts programs through QProcess and turns each outcome into a CommandResult. The static
 * shorthands fill in a Command and hand it to the current runner; the system runner then picks
 * runDetached() or runAndWait() by the command's mode. Failures are logged at the point where they
 * are found, so callers need only look at the result.
 */
#include "core/commandrunner.h"

#include <QDebug>
#include <QProcess>

#include <atomic>

namespace {

constexpr int kKillGraceMs = 1000;
constexpr int kLoggedErrorBytes = 300;

std::atomic<CommandRunner *> g_runner {nullptr};

CommandRunner *systemRunner()
{
    static SystemCommandRunner runner;
    return &runner;
}

void logFailure(const QString &line)
{
    qWarning().noquote() << line;
}

// Trimming comes before the cut, so leading blank lines do not use up the 300 bytes.
QString errorExcerpt(const QByteArray &standardError)
{
    // One log line, however many lines the tool wrote.
    return QString::fromLocal8Bit(standardError.trimmed().left(kLoggedErrorBytes))
        .replace(QLatin1Char('\n'), QLatin1String("; "));
}

CommandResult runDetached(const Command &command)
{
    CommandResult result;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    qint64 pid = 0;
    // Only a failed start is noticed here. Otherwise the result keeps its defaults, Finished with
    // exit code 0, and no output is collected.
    if (!process.startDetached(&pid)) {
        result.status = CommandResult::FailedToStart;
        result.exitCode = -1;
        result.errorString = process.errorString();
        logFailure(QStringLiteral("command failed to start: %1 - %2").arg(command.commandLine(), result.errorString));
    }
    return result;
}

CommandResult runAndWait(const Command &command)
{
    CommandResult result;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.start(QIODevice::ReadOnly);
    // The limit covers the start and then, counted afresh, the run. With 30000 ms a call can block
    // for nearly 60 s, plus up to 1 s after a kill.
    if (!process.waitForStarted(command.timeoutMs)) {
        result.status = CommandResult::FailedToStart;
        result.exitCode = -1;
        result.errorString = process.errorString();
        logFailure(QStringLiteral("command failed to start: %1 - %2").arg(command.commandLine(), result.errorString));
        return result;
    }
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // checked before calling it a timeout.
    if (!process.waitForFinished(command.timeoutMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        // Gives the killed process a moment to end, so that the QProcess is not normally destroyed
        // while it still runs.
        process.waitForFinished(kKillGraceMs);
        result.status = CommandResult::TimedOut;
        result.exitCode = -1;
        result.errorString = process.errorString();
        logFailure(QStringLiteral("command killed after %1 ms: %2").arg(command.timeoutMs).arg(command.commandLine()));
        return result;
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // The exit code has no meaning after a crash, so this is tested first and -1 is reported.
    // Output read so far stays in the result.
    if (process.exitStatus() == QProcess::CrashExit) {
        result.status = CommandResult::Crashed;
        result.exitCode = -1;
        result.errorString = process.errorString();
        logFailure(QStringLiteral("command crashed: %1").arg(command.commandLine()));
        return result;
    }
    result.exitCode = process.exitCode();
    // A non-zero code leaves the status at Finished: the tool ran to its end, and succeeded()
    // turns false through the code alone.
    if (result.exitCode != 0) {
        logFailure(QStringLiteral("command exited with %1: %2 - %3")
                       .arg(result.exitCode)
                       .arg(command.commandLine(), errorExcerpt(result.standardError)));
    }
    return result;
}

} // namespace

QString Command::commandLine() const
{
    return (QStringList(program) + arguments).join(QLatin1Char(' '));
}

// The mode and the time limit count too, so two commands with the same program and arguments but
// different limits are unequal.
bool Command::operator==(const Command &other) const
{
    return program == other.program && arguments == other.arguments && mode == other.mode
        && timeoutMs == other.timeoutMs;
}

CommandRunner *CommandRunner::instance()
{
    // Acquire pairs with the release in setInstance(), so a thread that sees a new runner also
    // sees it fully built.
    CommandRunner *runner = g_runner.load(std::memory_order_acquire);
    return runner ? runner : systemRunner();
}

CommandRunner *CommandRunner::setInstance(CommandRunner *runner)
{
    return g_runner.exchange(runner, std::memory_order_acq_rel);
}

CommandResult CommandRunner::execute(const QString &program, const QStringList &arguments, int timeoutMs)
{
    Command command;
    command.program = program;
    command.arguments = arguments;
    command.timeoutMs = timeoutMs;
    return instance()->run(command);
}

CommandResult CommandRunner::startDetached(const QString &program, const QStringList &arguments)
{
    Command command;
    command.program = program;
    command.arguments = arguments;
    command.mode = Command::Detached;
    return instance()->run(command);
}

CommandResult SystemCommandRunner::run(const Command &command)
{
    return command.mode == Command::Detached ? runDetached(command) : runAndWait(command);
}
