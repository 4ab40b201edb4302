#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class Ui_WebDialog;

// "Information": one page given by the caller (the notification page). Links on it open in the system
// browser, and the dialog keeps its page.
class WebDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WebDialog(QWidget *parent);
    ~WebDialog() override;

    void setUrl(QString url);

private slots:
    void linkClicked_Slot(QUrl url);

private:
    Ui_WebDialog *ui;
};
