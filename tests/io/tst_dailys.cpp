/*
 * Checks the request that Dailys::requestDailys() sends and what it makes of the replies, against
 * a local service. The service is started once and the settings are pointed at it; it is reset
 * before each row, so the request count starts anew. One test takes the service's own photos and
 * looks at the recorded request, the other plants a reply, good or broken, and counts the photos
 * returned.
 */
#include "io/dailys.h"
#include "support/devservice.h"
#include "support/hermetichome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestDailys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newestPhotos();
    void answers_data();
    void answers();

private:
    DevService dev;
};

void TestDailys::initTestCase()
{
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
}

// QtTest calls this before each data row as well, so a reply planted for one row does not answer
// the next.
void TestDailys::init()
{
    QVERIFY(dev.reset());
}

void TestDailys::newestPhotos()
{
    const QVariantList assets = Dailys().requestDailys();

    const QList<DevRequest> requests = dev.requests("/api/v3/assets");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QString("GET"));
    QCOMPARE(requests.first().query, QString("page=1&per_page=2"));
    QCOMPARE(assets.size(), 2);
    for (const QVariant &asset : assets) {
        QCOMPARE(asset.type(), QVariant::Map);
        QVERIFY(asset.toMap().value("url").toString().startsWith(dev.urlString() + "/photos/"));
        QVERIFY(!asset.toMap().value("title").toString().isEmpty());
    }
}

void TestDailys::answers_data()
{
    const QJsonObject photo {{"uuid", "u1"}, {"url", "http://h/photos/u1.jpg"}, {"title", "One"}};
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::newRow("no photos") << "answer" << QByteArray(R"({"assets": []})") << 0;
    // The server decides the count; the request only asks for two.
    QTest::newRow("three photos") << "answer"
                                  << QJsonDocument(QJsonObject {{"assets", QJsonArray {photo, photo, photo}}}).toJson()
                                  << 3;
    // From here on the reply cannot yield photos, and the caller is expected to get an empty list,
    // the same as from a service that has none.
    QTest::newRow("no assets member") << "answer" << QByteArray(R"({"photos": []})") << 0;
    QTest::newRow("assets not a list") << "answer" << QByteArray(R"({"assets": {"url": "x"}})") << 0;
    QTest::newRow("a list, not an object") << "answer" << QByteArray("[1, 2]") << 0;
    QTest::newRow("not JSON") << "malformed" << QByteArray() << 0;
    QTest::newRow("server error") << "fails" << QByteArray() << 0;
}

void TestDailys::answers()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    if (kind == "answer")
        QVERIFY(dev.setRawAnswer("/api/v3/assets", 200, body, "application/json"));
    else if (kind == "malformed")
        QVERIFY(dev.malformedBody("/api/v3/assets"));
    else
        QVERIFY(dev.failWithStatus("/api/v3/assets", 500));

    const QVariantList assets = Dailys().requestDailys();

    QCOMPARE(assets.size(), count);
    // last() needs a list with at least one entry; the size was compared just above.
    if (count > 0)
        QCOMPARE(assets.last().toMap().value("title").toString(), QString("One"));
}

PANORELL_TEST_MAIN(TestDailys)

#include "tst_dailys.moc"
