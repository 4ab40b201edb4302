/*
 * Exercises the single-instance hand-over with real sockets and real child processes. The binary
 * has three roles, chosen by its first argument: it runs the tests, or it acts as a first or
 * second start whose exit code tells the parent what happened. main() sets the runtime folder and
 * home in the environment before it builds the application object, and the child starts inherit
 * both. The servers come up asynchronously, so a test first polls with connectTo() until a
 * connection works. Results reach the GUI thread through its event loop, which is why they are
 * awaited with the QTRY macros.
 */
#include "core/localserver.h"
#include "core/singleapplication.h"
#include "support/hermetichome.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kSecondStart[] = "--second-start";
// A start that runs until a later one hands over to it (exit 30) or for ten seconds (exit 40), and
// prints where it listens.
const char kFirstStart[] = "--first-start";

// Makes one attempt of at most 100 ms and gives null on failure; callers that wait for a server
// repeat it through QTRY_VERIFY. A caller that only compares the result with null drops the
// connection again at once.
std::unique_ptr<QLocalSocket> connectTo(const QString &name)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    if (!socket->waitForConnected(100))
        return nullptr;
    return socket;
}

// Each call is a connection of its own, closed on return. True means that the bytes left this
// process, not that the server has read them, so callers still have to wait for the effect.
bool send(const QString &name, const QByteArray &payload)
{
    auto socket = connectTo(name);
    if (!socket)
        return false;
    socket->write(payload);
    return socket->waitForBytesWritten(1000);
}

// Gives an absolute path, so the same string serves as socket name for connectTo() and as file
// path for leaveStaleSocket() and the exists() checks.
QString runtimeName(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" + name;
}

// A socket file as a run that was killed leaves it: bound, never unlinked, nobody listening.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // A path too long for sun_path is cut here. The socket file would then appear under a shorter
    // name, and the exists() check at the end turns that into a false result.
    qstrncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// What the server hands on: the signals arrive on the GUI thread as queued calls.
struct ServerRecord : QObject
{
    // Passing this as context makes the lambdas run in the thread the record was created in, so
    // the two fields need no lock. It also ends the connections when the record is destroyed.
    explicit ServerRecord(LocalServer *server)
    {
        connect(server, &LocalServer::showUp, this, [this] { ++showUps; });
        connect(server, &LocalServer::dataReceived, this, [this](const QString &data) { received.append(data); });
    }
    int showUps = 0;
    QStringList received;
};

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT
public:
    // The application object is borrowed: main() declares it before the test object, so it
    // outlives it.
    explicit TestSingleApplication(SingleApplication *app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartListensForThisUserOnly();
    void otherAccountsCannotConnect();
    void secondStartHandsOver();
    void dispatch_data();
    void dispatch();
    void staleSocketIsReplaced();
    void stopEndsTheThread();
    void withoutRuntimeFolderTheSocketIsStillPrivate();

private:
    SingleApplication *m_app;
    // One server serves every row of dispatch().
    std::unique_ptr<LocalServer> m_server;
    std::unique_ptr<ServerRecord> m_record;
};

void TestSingleApplication::initTestCase()
{
    m_server = std::make_unique<LocalServer>(runtimeName("tst-dispatch"));
    // Connected before start(), so no signal of the running server can be missed.
    m_record = std::make_unique<ServerRecord>(m_server.get());
    m_server->start();
}

void TestSingleApplication::cleanupTestCase()
{
    // The server goes first, while the record that receives its signals still exists.
    m_server.reset();
}

void TestSingleApplication::firstStartListensForThisUserOnly()
{
    // This is the one shouldContinue() call in the test process. Later slots connect to the same
    // name without calling it again.
    QVERIFY(m_app->shouldContinue());
    const QString name = SingleApplication::serverName();
    QCOMPARE(name, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/com.panorell.muravel");
    QTRY_VERIFY(connectTo(name) != nullptr);

    // Only group and other bits are compared, because permissions() also reports the User flags,
    // which describe the current user's own access.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(name).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(QFileInfo(name).absolutePath()).permissions() & others, QFileDevice::Permissions());
}

void TestSingleApplication::otherAccountsCannotConnect()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as another account");
    // Encoded before fork(), since the child must not allocate memory.
    const QByteArray path = QFile::encodeName(SingleApplication::serverName());
    // Proves that the server accepts this account, so a failed connect in the child is due to the
    // change of account and not to a server that is not up yet.
    QTRY_VERIFY(connectTo(SingleApplication::serverName()) != nullptr);

    // The child answers by exit code: 0 for refused, 1 for connected, 3 when it could not change
    // account, so that a failed setuid() cannot pass for a refusal. The group is changed first
    // because after setuid() the right to do so is gone.
    const pid_t child = ::fork();
    if (child == 0) {
        // As "nobody": only calls that are safe after fork().
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::_exit(connected ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestSingleApplication::secondStartHandsOver()
{
    QSignalSpy showUp(m_app, &SingleApplication::showUp);
    QTRY_VERIFY(connectTo(SingleApplication::serverName()) != nullptr);

    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), {kSecondStart});
    // This wait blocks the GUI thread without running its event loop, so the second start has to
    // get its answer without help from here. showUp is awaited afterwards, when QTRY_COMPARE runs
    // the loop.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 20); // shouldContinue() was false
    QTRY_COMPARE(showUp.count(), 1);
}

void TestSingleApplication::dispatch_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("showUps");
    QTest::addColumn<QStringList>("data");

    QTest::newRow("plain text is data") << QByteArray("hello there") << 0 << QStringList {"hello there"};
    QTest::newRow("UTF-8 text") << QByteArray("gr\xc3\xbc\xc3\x9f") << 0 << QStringList {QString::fromUtf8("grüß")};
    // The explicit length 12 (6 + NUL + 5) is needed: without it QByteArray would stop at the NUL
    // and the tail would never be sent.
    QTest::newRow("text ends at NUL") << QByteArray("before\0after", 12) << 0 << QStringList {"before"};
    QTest::newRow("showUp") << QByteArray("CMD:showUp") << 1 << QStringList();
    QTest::newRow("CMD in any case") << QByteArray("cMd:showUp") << 1 << QStringList();
    QTest::newRow("name compared exactly") << QByteArray("CMD:ShowUp") << 0 << QStringList();
    // An unknown command is swallowed: it neither raises the window nor comes through as data.
    QTest::newRow("other command") << QByteArray("CMD:quit") << 0 << QStringList();
    // The text is dropped altogether here, neither run as a command nor delivered as data.
    QTest::newRow("CMD: inside the text") << QByteArray("say CMD:showUp") << 0 << QStringList();
}

void TestSingleApplication::dispatch()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, showUps);
    QFETCH(QStringList, data);

    const QString name = m_server->serverName();
    QTRY_VERIFY(connectTo(name) != nullptr);
    // The record is shared by all rows, so it is emptied before each payload.
    m_record->showUps = 0;
    m_record->received.clear();

    QVERIFY(send(name, payload));
    // Connections are read in the order they came, so once the marker is through the payload is too.
    QVERIFY(send(name, "end-of-row"));
    QTRY_VERIFY(m_record->received.contains("end-of-row"));
    // With the marker removed, the list holds just what the payload produced and can be compared
    // as a whole.
    m_record->received.removeAll("end-of-row");

    QCOMPARE(m_record->showUps, showUps);
    QCOMPARE(m_record->received, data);
}

void TestSingleApplication::staleSocketIsReplaced()
{
    const QString name = runtimeName("tst-stale");
    QVERIFY(leaveStaleSocket(name));
    // The file exists but refuses connections, so a later success can only come from the new
    // server.
    QVERIFY(!connectTo(name));

    LocalServer server(name);
    ServerRecord record(&server);
    server.start();
    QTRY_VERIFY(connectTo(name) != nullptr);
    QVERIFY(send(name, "alive"));
    QTRY_COMPARE(record.received, QStringList {"alive"});
}

void TestSingleApplication::stopEndsTheThread()
{
    const QString name = runtimeName("tst-stop");
    LocalServer server(name);
    server.start();
    QTRY_VERIFY(connectTo(name) != nullptr);
    auto open = connectTo(name); // a connection still open does not hold the thread

    server.stop();
    // Checked without any waiting: stop() has to return only after the thread has ended, with the
    // socket file gone too.
    QVERIFY(server.isFinished());
    QVERIFY(!connectTo(name));
    QVERIFY(!QFileInfo::exists(name));
}

// A session without XDG_RUNTIME_DIR (a remote shell, some display managers), where another account
// made "<tmp>/runtime-<name>" first: the socket goes to a folder of this user's own, and a second start
// still hands over.
void TestSingleApplication::withoutRuntimeFolderTheSocketIsStillPrivate()
{
    if (::geteuid() != 0)
        QSKIP("needs root to plant a folder of another account");
    QTemporaryDir tmp;
    // Without XDG_RUNTIME_DIR, Qt falls back to "runtime-<user>" in the temporary folder. This
    // slot runs as root and TMPDIR points at tmp, so this is the very folder Qt would pick.
    const QString planted = tmp.filePath("runtime-root");
    QVERIFY(QDir().mkdir(planted));
    QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
    QVERIFY(QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", tmp.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QCoreApplication::applicationFilePath(), {kFirstStart});
    QVERIFY(first.waitForReadyRead(10000));
    const QString name = QString::fromUtf8(first.readLine()).trimmed();
    // Computed in this process, yet valid for the child, which shares its home.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QVERIFY2(name.startsWith(cache + "/") && name.endsWith("/com.panorell.muravel"), qPrintable(name));
    const QFileInfo folder(QFileInfo(name).absolutePath());
    QCOMPARE(folder.ownerId(), ::geteuid());
    // Once the User flags are masked out, exactly the three owner bits must remain, that is mode
    // 0700.
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTRY_VERIFY(connectTo(name) != nullptr);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationFilePath(), {kSecondStart});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 20); // handed over
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 30); // and the first start heard of it
    // Nothing went into the planted folder.
    QCOMPARE(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

int main(int argc, char **argv)
{
    const bool secondStart = argc > 1 && qstrcmp(argv[1], kSecondStart) == 0;
    const bool firstStart = argc > 1 && qstrcmp(argv[1], kFirstStart) == 0;
    // A runtime folder of this test's own, shared with the starts it runs, which share its home too.
    QTemporaryDir runtime;
    // Stays null in the child starts, which use the inherited home. Declared before the
    // application object, as is the runtime folder, so both outlast the server that uses them.
    std::unique_ptr<HermeticHome> home;
    if (!secondStart && !firstStart) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        home = std::make_unique<HermeticHome>();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SingleApplication app(argc, argv);
    if (secondStart)
        return app.shouldContinue() ? 10 : 20;
    if (firstStart) {
        if (!app.shouldContinue())
            return 20;
        // Connected before the name is printed, because the parent may launch the second start as
        // soon as it has read that line.
        QObject::connect(&app, &SingleApplication::showUp, &app, [] { QCoreApplication::exit(30); });
        QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(40); });
        // Qt::endl flushes; otherwise the line would sit in the buffer while the parent waits for
        // it.
        QTextStream(stdout) << SingleApplication::serverName() << Qt::endl;
        return app.exec();
    }
    TestSingleApplication test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
