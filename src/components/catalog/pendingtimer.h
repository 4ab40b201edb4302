#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QObject>
#include <QString>

class PendingAssets;
class QTimer;

// Collects the two newest catalog photos announced to it and shows them once in the new-photos popup.
// Every hour (every minute in a developer tree) it forgets the photos collected so far.
class PendingTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstRunDelay = 1200000;
    static constexpr int kStartDelay = 10000;
    static constexpr int kClearInterval = 3600000;
    static constexpr int kDevClearInterval = 60000;

    static PendingTimer *getInstance();

    // Schedules the first clearing: later on the program's very first run.
    void start();

public slots:
    void start_Slot();
    void newFile_Slot(QString category, QString url);

private:
    friend class Singleton<PendingTimer>;
    PendingTimer();

    PendingAssets *popup = nullptr;
    QString firstNewPhoto;
    QString secondNewPhoto;
    // Single shot, restarted by each clearing.
    QTimer *clearTimer;
};
