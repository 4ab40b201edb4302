#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// Relays log messages to whatever window shows them live.
class LogBrowser : public QObject
{
    Q_OBJECT

public:
    explicit LogBrowser(QObject *parent = nullptr);

    void show();

signals:
    void sendMessage(QtMsgType type, QString msg);

public slots:
    void outputMessage(QtMsgType type, QString msg);
};
