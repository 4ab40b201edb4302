#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

namespace Ui {
class WebDialog;
}

// The "Information" window: one page its caller names (the service's notification page). A link
// clicked on it opens in the system browser and the dialog keeps its page.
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
    Ui::WebDialog *ui;
};
