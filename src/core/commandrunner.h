#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One operating-system command: a program and its arguments, each argument passed to the program as it
// stands. Nothing is ever handed to a shell, so no argument can change what runs.
struct Command
{
    enum Mode { Wait, Detached };
    static constexpr int kDefaultTimeoutMs = 30000;

    QString program;
    QStringList arguments;
    Mode mode = Wait;
    // Wait mode only: a command still running after this long is killed, so a hanging tool cannot hold
    // the calling thread for ever. -1 waits without a limit.
    int timeoutMs = kDefaultTimeoutMs;

    // The program and its arguments joined by blanks; for the log only, never to be run.
    QString commandLine() const;
    bool operator==(const Command &other) const;
};

struct CommandResult
{
    enum Status { Finished, FailedToStart, TimedOut, Crashed };

    Status status = Finished;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;

    bool started() const { return status != FailedToStart; }
    // Started, ended by itself and reported success. A detached command that started counts as a
    // success: nothing more is known of it.
    bool succeeded() const { return status == Finished && exitCode == 0; }
};

// The one way the program runs operating-system commands. The process-wide runner starts real
// processes; tests put a recorder in its place with setInstance() and assert the exact program and
// arguments. Failures come back as values and are logged once here; callers never see an exception or
// a message box from a command.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const Command &command) = 0;

    static CommandRunner *instance();
    // Makes runner the process-wide runner (null restores the system runner) and returns the one it
    // replaces. The caller keeps ownership.
    static CommandRunner *setInstance(CommandRunner *runner);

    // Shorthands through instance().
    static CommandResult execute(
        const QString &program, const QStringList &arguments, int timeoutMs = Command::kDefaultTimeoutMs);
    static CommandResult startDetached(const QString &program, const QStringList &arguments);
};

// Runs commands as real processes. Safe to use from any thread: each run owns its process.
class SystemCommandRunner : public CommandRunner
{
public:
    CommandResult run(const Command &command) override;
};
