#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// The support report: the user's description above the diagnostic text. Sending it to the service
// comes with the report's own work; for now OK only closes the dialog.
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
    QTextBrowser *userTextBrowser;
    QTextBrowser *builtInTextBrowser;
};
