#pragma once

#include <QDialog>

class QLabel;
class QWebView;

// A title line above a page of the service's site (the feedback and survey pages); links are
// followed inside the dialog.
class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FeedbackDialog(QWidget *parent);
    ~FeedbackDialog() override;

    void setTitle(QString title);
    void setUrl(QString url);

private:
    QLabel *label;
    QWebView *webView;
};
