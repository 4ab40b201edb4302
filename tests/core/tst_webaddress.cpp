/*
 * Checks how addresses are sorted into web addresses and links, and when two addresses share an
 * origin. Each _data slot fills a table, and the slot it is named after runs once per row, so a
 * new case needs only a new row.
 */
#include "core/webaddress.h"
#include "support/hermetichome.h"

#include <QUrl>
#include <QtTest>

class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void sameOrigin_data();
    void sameOrigin();
};

void TestWebAddress::kinds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("link");
    QTest::newRow("https") << "https://example.com/a?b=1" << true << true;
    QTest::newRow("http, scheme in capitals") << "HTTP://example.com/" << true << true;
    // The one row where the two answers differ: a link need not be a web address.
    QTest::newRow("mail") << "mailto:support@example.com" << false << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false << false;
    QTest::newRow("local file with a host") << "file://server/share/photo.jpg" << false << false;
    // The scheme alone isn't enough. With a single slash the rest is all path, and the host stays
    // empty.
    QTest::newRow("http without a host") << "http:/photos/a.jpg" << false << false;
    QTest::newRow("script") << "javascript:alert(1)" << false << false;
    QTest::newRow("data") << "data:image/jpeg;base64,AAAA" << false << false;
    QTest::newRow("a scheme of its own") << "panorell-run://open" << false << false;
    QTest::newRow("no scheme") << "/photos/a.jpg" << false << false;
}

void TestWebAddress::kinds()
{
    QFETCH(QString, address);
    QFETCH(bool, web);
    QFETCH(bool, link);
    // QUrl lower-cases the scheme while parsing, so the row in capitals arrives as http.
    const QUrl url(address, QUrl::TolerantMode);
    QCOMPARE(WebAddress::isWeb(url), web);
    QCOMPARE(WebAddress::isLink(url), link);
}

void TestWebAddress::sameOrigin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same, paths differ") << "https://example.com/api"
                                        << "https://example.com/x?y=1" << true;
    QTest::newRow("host without regard to case") << "https://Example.COM"
                                                 << "https://example.com/" << true;
    QTest::newRow("the scheme's own port, given or not") << "https://example.com:443/"
                                                         << "https://example.com" << true;
    QTest::newRow("another port") << "https://example.com:8443"
                                  << "https://example.com" << false;
    // Both sides come to example.com and port 443, so only the scheme can tell them apart.
    QTest::newRow("plain http to an https host") << "http://example.com:443"
                                                 << "https://example.com" << false;
    // The reverse case: port 80 is given on one side and implied by http on the other.
    QTest::newRow("http's port for https") << "https://example.com:80"
                                           << "http://example.com" << false;
    QTest::newRow("a sub-domain") << "https://api.example.com"
                                  << "https://example.com" << false;
    // Even an address compared with itself has no shared origin unless it is a web address.
    QTest::newRow("not web addresses") << "file:///a"
                                       << "file:///a" << false;
}

void TestWebAddress::sameOrigin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(WebAddress::sameOrigin(QUrl(a), QUrl(b)), same);
    // The answer mustn't depend on the order, so each pair is listed once and checked both ways.
    QCOMPARE(WebAddress::sameOrigin(QUrl(b), QUrl(a)), same);
}

PANORELL_TEST_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
