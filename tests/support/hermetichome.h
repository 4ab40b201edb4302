#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private home for one test program: HOME, the documents folder and the XDG config, data and cache
// folders all point into a temporary folder that is removed at exit. It must exist before the
// application object, because Qt reads these locations once. The keyring and D-Bus session come from
// tests/support/hermetic-run, which CTest puts around every test program.
class HermeticHome
{
public:
    HermeticHome();
    ~HermeticHome();

    QString path() const { return m_dir.path(); }
    QString homePath() const { return m_dir.path() + "/home"; }
    QString documentsPath() const { return homePath() + "/Documents"; }
    QString configPath() const { return m_dir.path() + "/config"; }
    QString dataPath() const { return m_dir.path() + "/data"; }

    static HermeticHome *instance();

private:
    QTemporaryDir m_dir;
};

// Use in place of QTEST_MAIN: sets up the hermetic home and the offscreen platform before the
// application object exists, and registers the program's image resources. `prepare(app)` runs once the
// application object exists; the tests run only when it returns true.
#define PANORELL_TEST_MAIN_WITH(AppClass, TestObject, prepare)                                                         \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        HermeticHome home;                                                                                             \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        Q_INIT_RESOURCE(images);                                                                                       \
        AppClass app(argc, argv);                                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        if (!prepare(app))                                                                                             \
            return 1;                                                                                                  \
        TestObject tc;                                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#define PANORELL_TEST_MAIN(TestObject)                                                                                 \
    PANORELL_TEST_MAIN_WITH(QApplication, TestObject, [](QApplication &) { return true; })
