#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

class CookieJar;
class QLabel;
class QPushButton;
class QWebView;
class QWidget;

// The main window: the service's pages in a web view under a tool bar. For now it holds what the
// application object drives: the loading line, the account line with its login button, the web
// sign-in page, the home page and the tool-bar signals.
class CABrowser : public QMainWindow
{
    Q_OBJECT
public:
    explicit CABrowser(QWidget *parent = nullptr);
    ~CABrowser() override;

    void initialize();
    // Loads the web sign-in page, so that the pages shown afterwards belong to the signed-in account.
    void start();
    void clear();
    void postMessage(QString text);
    void aboutToQuit();

    // The address start() loads; it carries the API token, so it is never logged.
    static QUrl signInPageUrl();

signals:
    void calendarClicked_Signal();
    void settingsClicked_Signal();
    void howToClicked_Signal();
    void feedbackClicked_Signal();
    void login_Signal();

public slots:
    void newCategory_Slot(bool fromCatalog, QString category, QString path, bool select);
    void postState_Slot();
    void calendarClicked_Slot();
    void settingsClicked_Slot();
    void howToClicked_Slot();
    void feedbackClicked_Slot();
    void login_Slot();
    void showHome_Slot();

private:
    QPushButton *loginButton = nullptr;
    QWidget *loggedInBox = nullptr;
    QLabel *userNameLabel = nullptr;
    QLabel *loadingLabel = nullptr;
    QWebView *webView = nullptr;
    CookieJar *cookieJar = nullptr;
};
