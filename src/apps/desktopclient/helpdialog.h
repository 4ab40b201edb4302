#pragma once

#include <QDialog>
#include <QUrl>

class QWebView;

// The how-to page of the service's site; a link clicked on it opens in the system browser.
class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *parent);
    ~HelpDialog() override;

public slots:
    void linkClicked_Slot(QUrl url);

private:
    QWebView *webView;
};
