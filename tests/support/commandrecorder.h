#pragma once

#include "core/commandrunner.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVector>

// Stands in for the process-wide command runner while it lives: records every command instead of
// running it and answers with `result`.
class CommandRecorder : public CommandRunner
{
public:
    CommandRecorder()
        : m_previous(CommandRunner::setInstance(this))
    {
    }
    ~CommandRecorder() override { CommandRunner::setInstance(m_previous); }

    CommandResult run(const Command &command) override
    {
        QMutexLocker locker(&m_lock);
        m_commands.append(command);
        return result;
    }

    QVector<Command> commands() const
    {
        QMutexLocker locker(&m_lock);
        return m_commands;
    }

    // Each command as its program followed by its arguments.
    QList<QStringList> lines() const
    {
        QList<QStringList> out;
        for (const Command &command : commands())
            out.append(QStringList(command.program) + command.arguments);
        return out;
    }

    CommandResult result;

private:
    CommandRunner *m_previous;
    mutable QMutex m_lock;
    QVector<Command> m_commands;
};
