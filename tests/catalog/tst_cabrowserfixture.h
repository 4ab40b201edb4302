#pragma once

#include "components/catalog/cabrowser.h"
#include "support/devservice.h"
#include "support/waiting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <functional>

// The main window with its inside in reach of the tests.
class TestBrowser : public CABrowser
{
public:
    // The web view's access manager has no parent and lives until the process ends, as the one window
    // of the program does; a test that ends its window ends the manager (and so its cookie jar) too,
    // once the window is gone.
    ~TestBrowser() override
    {
        if (QNetworkAccessManager *manager = webView()->page()->networkAccessManager())
            manager->deleteLater();
    }

    using CABrowser::bridge;
    using CABrowser::cookieJar;
    using CABrowser::currentPage;
    using CABrowser::playlistNames;
    using CABrowser::reloadGallery;

    template<class T = QWidget>
    T *part(const char *name) const
    {
        return findChild<T *>(QLatin1String(name));
    }
    QWebView *webView() const { return part<QWebView>("webView"); }
    QWebFrame *frame() const { return webView()->page()->mainFrame(); }

    QVariant js(const QString &script) const { return frame()->evaluateJavaScript(script); }

    // Runs `action` and waits until the web view has finished the page it loads.
    bool loadWith(const std::function<void()> &action, int timeoutMs = 10000)
    {
        QSignalSpy finished(webView(), &QWebView::loadFinished);
        action();
        return TestSupport::waitForCount(finished, 1, timeoutMs) && finished.last().value(0).toBool();
    }
    bool load(const QUrl &url)
    {
        return loadWith([&] { webView()->load(url); });
    }

    bool hasBridge() const { return js("typeof native_bridge").toString() == QLatin1String("object"); }

    // Clicks a photo button of the page the way a user would, through the page's own script.
    void clickPhotoButton(const QString &uuid, const QString &buttonClass) const
    {
        js(QString("document.querySelector('#tile-%1 button.%2').click()").arg(uuid, buttonClass));
    }
};

// The usage events the stand-in's Mixpanel endpoint received, decoded.
inline QList<QJsonObject> trackedEvents(const DevService &service)
{
    QList<QJsonObject> events;
    for (const DevRequest &request : service.requests("/track")) {
        // The raw query: a form decoding would turn the "+" of the Base64 text into blanks.
        const QByteArray data = request.query.mid(int(qstrlen("data="))).toLatin1();
        events << QJsonDocument::fromJson(QByteArray::fromBase64(data)).object();
    }
    return events;
}
