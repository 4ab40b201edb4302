#include "logger.h"

#include "filelocations.h"

#include <QMetaType>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>

namespace {
// Set while this thread writes a line: a message raised by the write itself (a warning of the file,
// say) is dropped instead of locking the thread against itself. Other threads wait for the lock, so
// their lines are kept.
thread_local bool t_writing = false;
} // namespace

Logger *Logger::getInstance()
{
    static QMutex creation;
    static std::atomic<Logger *> instance {nullptr};
    Logger *logger = instance.load(std::memory_order_acquire);
    if (!logger) {
        QMutexLocker locker(&creation);
        logger = instance.load(std::memory_order_relaxed);
        if (!logger) {
            logger = new Logger();
            instance.store(logger, std::memory_order_release);
        }
    }
    return logger;
}

Logger::Logger()
{
    qRegisterMetaType<QtMsgType>("QtMsgType");
}

Logger::~Logger() = default;

void Logger::open()
{
    QMutexLocker locker(&lock);
    const bool opened = reopenLocked();
    if (holding && opened) {
        for (const QString &line : qAsConst(held))
            stream << line;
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
    if (file.isOpen())
        file.close();
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    stream.setDevice(&file);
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

    QMutexLocker locker(&lock);
    if (holding) {
        if (held.size() < kMaxHeldLines)
            held << line;
        return;
    }
    if (!stream.device())
        return;
    t_writing = true;
    if (file.size() >= kMaxSize + 1) {
        stream.flush();
        file.close();
        reopenLocked();
    }
    stream << line;
    if (type == QtFatalMsg)
        stream.flush();
    t_writing = false;
}

void Logger::update()
{
    QMutexLocker locker(&lock);
    stream.flush();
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
    QString path;
    {
        QMutexLocker locker(&lock);
        stream.flush();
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
    QMutexLocker locker(&lock);
    if (!stream.device())
        return;
    stream.flush();
    file.close();
}

QString Logger::getFilePath() const
{
    return filePath;
}
