#pragma once

#include <QDialog>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QTextBrowser;

// A window of live log output that can be cleared or saved to a text file. It stays open on Escape:
// only closing the window ends it.
class LogBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LogBrowserDialog(QWidget *parent = nullptr);

public slots:
    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QTextBrowser *browser;
    QPushButton *clearButton;
    QPushButton *sendButton;
};
