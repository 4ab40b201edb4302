#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class FeedbackDialog;
}

// A title line above a page of the service's site (the feedback and survey pages); links are
// followed inside the dialog, since the page's own form continues there.
class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FeedbackDialog(QWidget *parent);
    ~FeedbackDialog() override;

    void setTitle(QString title);
    void setUrl(QString url);

private:
    Ui::FeedbackDialog *ui;
};
