#pragma once

#include <QString>
#include <QVariant>

// Verbosity levels for the JSON reply and folder watching traces, taken from the settings at start.
class Logging
{
public:
    static void initialize();

    static int kJsonReplyLoggingLevel;
    static int kFolderWatchingLoggingLevel;
};

// The text in double quotes, its own double quotes escaped with a backslash.
QString quoteString(const QString &text);

// A variant as one line for the log: lists as "{a,b}", maps as "{k=v; k=v}" in key order, strings
// quoted, anything else as its string form.
QString prettyPrint(const QVariant &value);
