#pragma once

#include "components/catalog/cabrowser.h"
#include "components/catalog/cacompositewidget.h"
#include "components/catalog/calistwidget.h"
#include "components/catalog/caplaylistitemwidget.h"
#include "components/catalog/caplaylistlistwidget.h"
#include "support/waiting.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <functional>

// The main window with its inside in reach of the tests: the page with its script bridge, and the
// playlist pane's strip and grid.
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
    using CABrowser::shownPhotos;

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

    CAPlayListListWidget *strip() const { return part<CAPlayListListWidget>("playlistListWidget"); }
    CAListWidget *grid() const { return part<CAListWidget>("playListImageListWidget"); }
    QString label() const { return part<QLabel>("playlistLabel")->text(); }

    QStringList gridInfos() const
    {
        QStringList infos;
        for (int row = 0; row < grid()->count(); ++row)
            infos << grid()->item(row)->data(InfoRole).toString();
        return infos;
    }
    QStringList stripNames() const
    {
        QStringList names;
        for (int row = 0; row < strip()->count(); ++row)
            names << strip()->item(row)->data(InfoRole).toString();
        return names;
    }
    CAPlaylistItemWidget *tile(int row) const
    {
        return qobject_cast<CAPlaylistItemWidget *>(strip()->itemWidget(strip()->item(row)));
    }
    int tileRow(const QString &name) const { return stripNames().indexOf(name); }

    // The photo tile over a grid item where the grid shows it; null when the item has none.
    CACompositeWidget *tileShownAt(QListWidgetItem *item) const
    {
        QWidget *shown = grid()->viewport()->childAt(grid()->visualItemRect(item).center());
        while (shown && !qobject_cast<CACompositeWidget *>(shown))
            shown = shown->parentWidget();
        return qobject_cast<CACompositeWidget *>(shown);
    }

    // The photo tile of a grid item as a user reaches it: the window shown on its photo pane and the
    // item scrolled into view, where the grid makes its tile.
    CACompositeWidget *photoTile(QListWidgetItem *item)
    {
        if (!isVisible()) {
            show();
            if (!QTest::qWaitForWindowExposed(this))
                return nullptr;
        }
        showWebView(false);
        if (!TestSupport::waitUntil([&] { return grid()->viewport()->height() > 150; }))
            return nullptr;
        grid()->scrollToItem(item);
        return tileShownAt(item);
    }
};
