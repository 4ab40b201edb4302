#include "app/logger.h"

#include "core/filelocations.h"

#include <QMetaType>
#include <QMutexLocker>
#include <QTimer>

namespace {
// Set while this thread holds the log's lock: a message raised by the write itself (a warning of the
// file, say) is dropped instead of locking the thread against itself. Other threads wait for the lock,
// so their lines are kept.
thread_local bool t_writing = false;

class WriteGuard
{
public:
    explicit WriteGuard(QMutex &lock)
        : m_locker(&lock)
    {
        t_writing = true;
    }
    ~WriteGuard() { t_writing = false; }

private:
    QMutexLocker m_locker;
};
} // namespace

Logger *Logger::getInstance()
{
    return Singleton<Logger>::instance();
}

Logger::Logger()
{
    qRegisterMetaType<QtMsgType>("QtMsgType");
}

Logger::~Logger() = default;

void Logger::open()
{
    if (t_writing)
        return;
    WriteGuard guard(lock);
    if (reopenLocked() && holding) {
        for (const QString &line : qAsConst(held))
            writeLocked(line, false);
    }
    holding = false;
    held.clear();
}

void Logger::hold()
{
    QMutexLocker locker(&lock);
    holding = true;
}

void Logger::discard()
{
    QMutexLocker locker(&lock);
    holding = false;
    held.clear();
}

bool Logger::reopenLocked()
{
    filePath = FileLocations::panorellFolder + "/" + "log.txt";
    // What the stream still buffers belongs to the file it was written for, not to the new one.
    stream.flush();
    stream.setDevice(nullptr);
    if (file.isOpen())
        file.close();
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    // The log names the account and its photos: it is the user's to read alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    stream.setDevice(&file);
    opened = true;
    failed = false;
    return true;
}

void Logger::writeLocked(const QString &text, bool flush)
{
    if (failed && !resumeLocked())
        return;
    stream << text;
    if (flush)
        stream.flush();
    if (writeFailedLocked())
        dropFailedFileLocked();
}

void Logger::flushLocked()
{
    if (!stream.device())
        return;
    stream.flush();
    if (writeFailedLocked())
        dropFailedFileLocked();
}

bool Logger::writeFailedLocked() const
{
    return stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError;
}

void Logger::dropFailedFileLocked()
{
    // A stream that failed once writes nothing more; what it still buffers cannot be written either.
    stream.setDevice(nullptr);
    stream.resetStatus();
    file.close();
    file.unsetError();
    failed = true;
}

bool Logger::resumeLocked()
{
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    stream.setDevice(&file);
    // The failed write may have ended the file mid-line.
    bool endsMidLine = false;
    if (file.size() > 0 && file.seek(file.size() - 1)) {
        char last = '\n';
        endsMidLine = file.getChar(&last) && last != '\n';
    }
    stream << (endsMidLine ? "\n" : "") << "-- WARNING: Logger, lines were lost: the log could not be written\n";
    stream.flush();
    if (writeFailedLocked()) {
        dropFailedFileLocked();
        return false;
    }
    failed = false;
    return true;
}

void Logger::outputMessage(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (t_writing)
        return;
    QString line;
    switch (type) {
    case QtDebugMsg:
        line = msg;
        break;
    case QtWarningMsg:
        line = QStringLiteral("-- WARNING: ") + msg;
        break;
    case QtCriticalMsg:
        line = QStringLiteral("-- CRITICAL: ") + msg;
        break;
    case QtFatalMsg:
        line = QStringLiteral("-- FATAL: ") + msg;
        break;
    default:
        return;
    }
    line += QLatin1Char('\n');

    WriteGuard guard(lock);
    if (holding) {
        if (held.size() < kMaxHeldLines)
            held << line;
        return;
    }
    if (!opened)
        return;
    // A file that has grown past the limit is emptied; one that could not be re-opened last time is
    // tried again, and the message is lost while that fails.
    if (!failed && (!file.isOpen() || file.size() >= kMaxSize + 1) && !reopenLocked())
        return;
    // While the disk is full each line is tried at once, so the first that fits is written.
    writeLocked(line, type == QtFatalMsg || failed);
}

void Logger::update()
{
    if (t_writing)
        return;
    WriteGuard guard(lock);
    flushLocked();
}

void Logger::autoSave()
{
    if (timer)
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Logger::update);
    timer->start(10000);
}

QString Logger::getText(int max)
{
    if (t_writing)
        return QString();
    QString path;
    {
        WriteGuard guard(lock);
        flushLocked();
        path = filePath;
    }
    if (max <= 0 || path.isEmpty())
        return QString();
    QFile reader(path);
    if (!reader.open(QIODevice::ReadOnly))
        return QString();
    reader.seek(qMax<qint64>(0, reader.size() - max));
    QTextStream in(&reader);
    return in.readAll();
}

void Logger::close()
{
    if (t_writing)
        return;
    WriteGuard guard(lock);
    if (!stream.device())
        return;
    stream.flush();
    stream.setDevice(nullptr);
    file.close();
}

QString Logger::getFilePath() const
{
    return filePath;
}
