#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

// Keeps every message any thread writes while it lives, and passes each on to the handler before it.
// QTest's own list of expected messages is not meant for lines that two worker threads write at once.
class LogLines
{
public:
    LogLines() { previous = qInstallMessageHandler(&LogLines::keep); }
    ~LogLines() { qInstallMessageHandler(previous); }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    static QStringList matching(const QRegularExpression &pattern)
    {
        QMutexLocker locker(&lock());
        return lines().filter(pattern);
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker locker(&lock());
            lines() << message;
        }
        if (previous)
            previous(type, context, message);
    }
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

    static inline QtMessageHandler previous = nullptr;
};
