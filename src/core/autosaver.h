#pragma once

#include <QBasicTimer>
#include <QObject>

// Gathers a burst of changes into one call of the parent's slot "save": the save follows 3000 ms after
// the last change, and a steady stream of changes is still written once it has gone on for more than
// 15000 ms. The parent must have a slot named "save".
class AutoSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMs = 3000;
    static constexpr int kLongestWaitMs = 15000;

    explicit AutoSaver(QObject *parent);
    ~AutoSaver() override;

    void saveIfNeccessary();

public slots:
    void changeOccurred();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
    // When the first unsaved change was recorded, or -1 when nothing is unsaved. A steady reading, so
    // neither midnight nor a change of the wall clock stretches or cuts the longest wait.
    qint64 m_firstChange = -1;
};
