#include "cabrowser.h"

#include "cookiejar.h"
#include "networkmanager.h"
#include "settings.h"
#include "user.h"

#include "buildconfig.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

CABrowser::CABrowser(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("CABrowser"));
    setWindowTitle(QString::fromUtf8(BuildConfig::kDisplayName));
    resize(1050, 780);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *toolbar = new QWidget(central);
    toolbar->setObjectName(QStringLiteral("toolbarContainer"));
    auto *toolbarLayout = new QHBoxLayout(toolbar);
    loggedInBox = new QWidget(toolbar);
    auto *boxLayout = new QHBoxLayout(loggedInBox);
    userNameLabel = new QLabel(loggedInBox);
    boxLayout->addWidget(userNameLabel);
    loggedInBox->hide();
    loginButton = new QPushButton(toolbar);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setToolTip(QStringLiteral("Login"));
    loginButton->setFlat(true);
    loginButton->setIconSize(QSize(120, 30));
    loginButton->hide();
    toolbarLayout->addStretch(1);
    toolbarLayout->addWidget(loggedInBox);
    toolbarLayout->addWidget(loginButton);
    layout->addWidget(toolbar);

    loadingLabel = new QLabel(QStringLiteral("Loading..."), central);
    loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    layout->addWidget(loadingLabel);
    webView = new QWebView(central);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    layout->addWidget(webView, 1);
    setCentralWidget(central);
}

CABrowser::~CABrowser() = default;

void CABrowser::initialize()
{
    connect(loginButton, SIGNAL(clicked()), this, SLOT(login_Slot()));

    // Only this web view keeps its cookies across runs.
    auto *manager = new QNetworkAccessManager;
    cookieJar = new CookieJar;
    manager->setCookieJar(cookieJar);
    webView->page()->setNetworkAccessManager(manager);
    webView->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    // The login line stays visible until the first page has set up its script context.
    connect(webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, loadingLabel, &QLabel::hide);

    connect(qApp, SIGNAL(postState_Signal()), this, SLOT(postState_Slot()));

    Settings::readPositionSettings(this, QStringLiteral("cabrowser"));
}

QUrl CABrowser::signInPageUrl()
{
    User *user = User::getDefault();
    QString serviceUrl;
    {
        NetworkManager network;
        serviceUrl = network.getServiceUrl();
    }
    QUrl url(serviceUrl + QStringLiteral("/api/v3/tokens"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), QString::fromLatin1(user->getEmail().toUtf8().toPercentEncoding()));
    query.addQueryItem(QStringLiteral("auth_token"), user->getAuthenticationToken());
    query.addQueryItem(QStringLiteral("redirect_with_mapv2"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("first_time_at"), QString::number(Settings::getInt("kFirstTimeAt", -1)));
    url.setQuery(query);
    return url;
}

void CABrowser::start()
{
    webView->load(signInPageUrl());
}

void CABrowser::clear() { }

void CABrowser::postMessage(QString text)
{
    loadingLabel->setText(text);
}

void CABrowser::aboutToQuit()
{
    // The jar writes its pending changes as it goes.
    delete cookieJar;
    cookieJar = nullptr;
}

void CABrowser::newCategory_Slot(bool, QString, QString, bool) { }

void CABrowser::postState_Slot()
{
    User *user = User::getDefault();
    if (!user->isLoggedIn() || user->isGuest()) {
        userNameLabel->clear();
        loggedInBox->hide();
        loginButton->setIcon(QIcon(QStringLiteral(":images/btn_login.png")));
    } else {
        QString name = user->getFirstName();
        if (name.size() > 12)
            name = name.left(9) + QStringLiteral("...");
        userNameLabel->setText(name);
        loggedInBox->show();
        loginButton->setIcon(QIcon(QStringLiteral(":images/btn_logout.png")));
    }
    loginButton->show();
}

void CABrowser::calendarClicked_Slot()
{
    emit calendarClicked_Signal();
}

void CABrowser::settingsClicked_Slot()
{
    emit settingsClicked_Signal();
}

void CABrowser::howToClicked_Slot()
{
    emit howToClicked_Signal();
}

void CABrowser::feedbackClicked_Slot()
{
    emit feedbackClicked_Signal();
}

void CABrowser::login_Slot()
{
    emit login_Signal();
}

void CABrowser::showHome_Slot()
{
    NetworkManager network;
    webView->load(QUrl(network.getServiceUrl() + QStringLiteral("/gallery/home"), QUrl::TolerantMode));
}
