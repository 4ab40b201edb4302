#pragma once

#include "core/singleton.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;
class Ui_LoggerReportDialog;

// The support report: the user's description above the diagnostic text; OK sends both to the
// service's support endpoint and closes the dialog.
class LoggerReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoggerReportDialog(QWidget *parent);
    ~LoggerReportDialog() override;

    void setText(const QString &text);

public slots:
    void send();

private:
    Ui_LoggerReportDialog *ui;
};

// Posts support reports. Fire and forget: the reply is only logged, and the user is told nothing.
class LogOutput : public QObject
{
    Q_OBJECT
public:
    static LogOutput *getInstance();

    // Starts the POST of one report and returns at once.
    void sendReport(const QString &user, const QString &summary, const QString &userreport, const QString &stdreport);

    // Where reports go: "/api/v3/clogger" on the host of the build's default service base URL, over
    // https. A service base URL set in the settings or the developer options is not followed, so the
    // log never goes to a server the user was pointed at. Only a loopback default (the local stand-in of
    // a development build) keeps its own scheme.
    static QUrl reportUrl();
    // The same rule for a given default service base URL.
    static QUrl reportUrlFor(const QString &defaultServiceUrl);
    // Test-only: sends the reports to `url` in place of reportUrl(); an empty URL restores it.
    static void setReportUrlForTesting(const QUrl &url);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    friend class Singleton<LogOutput>;
    LogOutput() = default;
};
