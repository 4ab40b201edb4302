#pragma once

#include "core/singleton.h"

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

class QTimer;

// The one sink of the program's Qt messages: "log.txt" in the data folder, holding only the current
// run. It is emptied at every open and again whenever it grows past kMaxSize bytes.
class Logger : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxSize = 2097152;
    static constexpr int kMaxHeldLines = 1000;

    static Logger *getInstance();

    void open();
    // Keeps messages in memory until open() writes them at the head of the file, or discard() drops
    // them: the program decides only after the single-instance probe whether the log is its own.
    void hold();
    void discard();
    void autoSave();
    QString getText(int max);
    void close();
    QString getFilePath() const;

public slots:
    void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    void update();

private:
    friend class Singleton<Logger>;
    Logger();
    ~Logger() override;

    bool reopenLocked();
    // Writes `text` and, when `flush`, hands it to the disk; a write that fails (a full disk) drops the
    // file, and the next message opens it again for appending.
    void writeLocked(const QString &text, bool flush);
    void flushLocked();
    // Whether the stream or the file has failed since the last write that worked.
    bool writeFailedLocked() const;
    void dropFailedFileLocked();
    bool resumeLocked();

    QMutex lock;
    QString filePath;
    QFile file;
    QTextStream stream;
    QTimer *timer = nullptr;
    bool holding = false;
    bool opened = false; // open() has succeeded once: until then every message is dropped
    bool failed = false; // the last write failed: the file is closed until a message opens it again

    QStringList held;
};
