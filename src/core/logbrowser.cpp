#include "core/logbrowser.h"

LogBrowser::LogBrowser(QObject *parent)
    : QObject(parent)
{
}

void LogBrowser::show()
{
    // The relay has no window of its own; the window that shows the messages is shown by its owner.
}

void LogBrowser::outputMessage(QtMsgType type, QString msg)
{
    emit sendMessage(type, msg);
}
