/*
 * Drives the daily-photos dialog against two local services and checks which pages get the
 * native_bridge object and what a click on a page's button then causes. A test starts with a new
 * dialog from init(), loads a page through load() or loadWith(), and acts on it by running script
 * in the main frame. Results are read from the catcher's list of opened URLs and from the share
 * events the service recorded. init() empties the catcher and clears the service's requests, so
 * the tests count from zero.
 */
#include "support/apptest.h"

#include "apps/desktopclient/dailyswebdialog.h"
#include "core/analytics.h"
#include "support/urlcatcher.h"

#include <QJsonArray>
#include <QWebFrame>
#include <QWebView>

#include <memory>

using TestSupport::waitUntil;

class TestDailysWebDialog : public QObject
{
    Q_OBJECT

private:
    QWidget mainWindow;
    DevService service;
    DevService other; // a second origin: the same pages on another port
    UrlCatcher catcher;
    // Declared after mainWindow, so a dialog still held at the end is destroyed before the widget
    // it was built over.
    std::unique_ptr<DailysWebDialog> dialog;

    QWebView *webView() const { return dialog->findChild<QWebView *>("webView"); }
    QVariant js(const QString &script) const { return webView()->page()->mainFrame()->evaluateJavaScript(script); }
    // typeof gives "undefined" for a name that does not exist instead of raising an error, so this
    // can be asked on a page without the bridge.
    bool hasBridge() const { return js("typeof native_bridge").toString() == QLatin1String("object"); }
    bool loadWith(const std::function<void()> &action)
    {
        // The spy is attached before the action runs, so a load that finishes quickly is still
        // counted. The result is false both when ten seconds pass and when loadFinished itself
        // reports a failure.
        QSignalSpy finished(webView(), &QWebView::loadFinished);
        action();
        return TestSupport::waitForCount(finished, 1, 10000) && finished.last().value(0).toBool();
    }
    bool load(const QUrl &url)
    {
        return loadWith([&] { webView()->load(url); });
    }
    // The first photo of the page, and a click on one of its buttons as the user gives it.
    QString firstUuid() const { return js("document.querySelector('.tile').getAttribute('data-uuid')").toString(); }
    void clickButton(const QString &uuid, const QString &buttonClass) const
    {
        js(QString("document.querySelector('#tile-%1 button.%2').click()").arg(uuid, buttonClass));
    }
    QList<QJsonObject> shareEvents() const { return service.trackedEvents("d-share"); }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        service.pointSettingsAt();
        Analytics::setEndpoints(service.urlString(), service.urlString());
        Settings::set("kSendAnalytics", true);
    }

    void init()
    {
        catcher.urls.clear();
        service.clearRequests();
        dialog = std::make_unique<DailysWebDialog>(&mainWindow);
    }

    void cleanup() { dialog.reset(); }

    // The dialog runs modally over the service's daily-photos page, which finds the bridge.
    void presentShowsTheDailyPage()
    {
        QSignalSpy finished(webView(), &QWebView::loadFinished);
        QString modal;
        bool bridged = false;
        QList<int> delays;
        auto pendingDelays = [&] {
            QList<int> intervals;
            for (const QTimer *timer : dialog->findChildren<QTimer *>()) {
                if (timer->isActive() && timer->isSingleShot())
                    intervals << timer->interval();
            }
            return intervals;
        };
        AppTest::ModalAnswerer answerer([&](QWidget *window) {
            modal = window->objectName();
            // Read before the wait below: that wait may last up to ten seconds, and a single-shot
            // timer of 3000 ms that has fired in the meantime is no longer active and would be
            // missing from the list.
            delays = pendingDelays();
            bridged = waitUntil([&] { return finished.count() == 1; }, 10000) && hasBridge();
            // Accepting ends the modal run, which lets present() return to the test.
            qobject_cast<QDialog *>(window)->accept();
        });
        dialog->present();
        QCOMPARE(modal, QString("DailysWebDialog"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(webView()->url(), service.url("/dailys/premium"));
        QVERIFY(finished.last().value(0).toBool());
        QVERIFY(bridged);
        QCOMPARE(service.requestCount("/dailys/premium"), 1);
        // The dialog comes into view after a delay; closed before it, it stays closed.
        QVERIFY(delays.contains(3000));
        QVERIFY(!pendingDelays().contains(3000));
        QVERIFY(!dialog->isVisible());
    }

    // Only a page of the service's own origin gets the bridge, checked at every new document; on a
    // page without it the buttons do nothing. "Add to playlist" does nothing in this dialog.
    void bridgeOnlyForTheServiceOrigin_data()
    {
        QTest::addColumn<QString>("page"); // "service", "other", or "away": the service page moves itself
        QTest::addColumn<bool>("bridged");
        QTest::newRow("service page") << "service" << true;
        QTest::newRow("page of another origin") << "other" << false;
        QTest::newRow("service page navigating away") << "away" << false;
    }

    void bridgeOnlyForTheServiceOrigin()
    {
        QFETCH(QString, page);
        QFETCH(bool, bridged);
        QVERIFY(load((page == "other" ? other : service).url("/dailys/premium")));
        if (page == "away") {
            // The bridge has to be there first; otherwise its absence after the move would not
            // show that the new document lost it.
            QVERIFY(hasBridge());
            const QString target = other.url("/dailys/premium").toString();
            QVERIFY(loadWith([&] { js("window.location.href = '" + target + "'"); }));
            QCOMPARE(webView()->url().toString(), target);
        }
        QCOMPARE(hasBridge(), bridged);
        QSignalSpy categories(dialog.get(), &DailysWebDialog::newCategory_Signal);

        const QString uuid = firstUuid();
        QVERIFY(!uuid.isEmpty());
        clickButton(uuid, "playlist");
        QVERIFY(catcher.urls.isEmpty());
        clickButton(uuid, "share");
        if (bridged) {
            QCOMPARE(catcher.urls, QList<QUrl> {service.url("/share/" + uuid)});
            QVERIFY(waitUntil([&] { return !shareEvents().isEmpty(); }));
            const QJsonObject share = shareEvents().first();
            QCOMPARE(share.value("uuid").toString(), uuid);
            QCOMPARE(share.value("fromCatalog").toBool(), true);
        } else {
            QVERIFY(catcher.urls.isEmpty());
        }
        QCOMPARE(categories.count(), 0);
        QCOMPARE(shareEvents().size(), bridged ? 1 : 0);
    }

    // The uuid a page passes stays one path component of the service's share page, or nothing opens.
    void shareOpensOnlyTheServicesSharePage_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("opened"); // path and query on the service; empty: nothing
        QTest::newRow("photo") << "c3f5e1a2-lake"
                               << "/share/c3f5e1a2-lake";
        // Simply appended to "/share/" and resolved, this would lead to "/api/v3/tokens", outside
        // the share pages.
        QTest::newRow("up to the API") << "../api/v3/tokens"
                                       << "";
        QTest::newRow("parent") << ".."
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("another host") << "//evil.example/x"
                                      << "";
        // "?" and "#" would end the path, so they are expected as %3F and %23, which keeps the
        // whole text in the last component.
        QTest::newRow("query and fragment") << "a?b#c"
                                            << "/share/a%3Fb%23c";
    }

    void shareOpensOnlyTheServicesSharePage()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, opened);
        QVERIFY(load(service.url("/dailys/premium")));
        // Turns the uuid into a quoted script string. A JSON document needs an array or object at
        // the top, so a?b#c is written as ["a?b#c"], and the next line cuts off the first and last
        // character to leave "a?b#c" with its quotes.
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray {uuid}).toJson(QJsonDocument::Compact));
        // The bridge is called directly, since the page has no tile for these uuids whose button
        // could be clicked.
        js(QString("native_bridge.photoShareClicked('dailys', %1, 'x')").arg(quoted.mid(1).chopped(1)));
        if (opened.isEmpty()) {
            QVERIFY(catcher.urls.isEmpty());
        } else {
            QCOMPARE(catcher.urls.size(), 1);
            // The fully encoded form keeps the percent escapes in the text, so an escaped "?" is
            // told apart from one that starts a query.
            QCOMPARE(catcher.urls.first().toString(QUrl::FullyEncoded), service.urlString() + opened);
        }
    }
};

PANORELL_TEST_MAIN(TestDailysWebDialog)
#include "tst_dailyswebdialog.moc"
