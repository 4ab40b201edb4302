/*
 * Drives the modal message boxes and the shared progress dialog as a user would, and checks what
 * they show, return and store. A box blocks its caller, so a ModalDriver set up before the call
 * works from a timer inside the box's own event loop; it presses keys or clicks buttons, and the
 * call then returns to the test. initTestCase() has to run first, since it loads the settings and
 * sets CoreState::mainWindow, the parent that yesNo() and the progress dialog are checked against.
 * Settings keys and CoreState::currentDialog carry state from one step to the next.
 */
#include "core/comessagebox.h"
#include "core/corestate.h"
#include "core/cumessagebox.h"
#include "core/progressdialog.h"
#include "core/settings.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Acts on the next modal dialog once it is up, for as long as the driver lives; `seen` tells whether
// one came up at all.
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(QWidget *)> act)
    {
        // Ticks arrive only while an event loop runs, which during a blocking call is the loop of
        // the box itself. While no modal widget is up, a tick does nothing and `seen` stays false.
        QObject::connect(&poll, &QTimer::timeout, [this, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                seen = true;
                // Stopped before acting, because `act` may spin the event loop again and a further
                // tick would then act on the same box twice.
                poll.stop();
                act(modal);
            }
        });
        poll.start(10);
    }
    bool seen = false;

private:
    QTimer poll;
};

} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dontShowAgainSwitch();
    void emptyKeyShowsBoxWithoutSwitch();
    void yesNoAnswers_data();
    void yesNoAnswers();
    void forms();
    void busyDialogActsOnlyOnChange();

private:
    QMainWindow *window = nullptr;
};

void TestMessageBoxes::initTestCase()
{
    Settings::initialize();
    window = new QMainWindow;
    window->resize(600, 400);
    window->show();
    CoreState::mainWindow = window;
}

void TestMessageBoxes::dontShowAgainSwitch()
{
    const QString key = "cabrowser_move_feedback";
    bool boxVisible = false;
    QString header, content;
    {
        ModalDriver driver([&](QWidget *modal) {
            auto *box = modal->findChild<QCheckBox *>("showAgainCheckBox");
            boxVisible = box->isVisible();
            header = modal->findChild<QLabel *>("headerLabel")->text();
            content = modal->findChild<QLabel *>("contentLabel")->text();
            box->setChecked(true);
            modal->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        COMessageBox::showX("Moved", "2 photos moved", false, key);
        QVERIFY(driver.seen);
    }
    QVERIFY(boxVisible);
    QCOMPARE(header, QString("Moved"));
    QCOMPARE(content, QString("2 photos moved"));
    // The ticked switch stores false under the key. The default passed here is true, so a key that
    // was never written would fail.
    QCOMPARE(Settings::getBoolean(key, true), false);

    {
        ModalDriver driver([](QWidget *modal) { modal->close(); });
        COMessageBox::showX("Moved", "again", false, key);
        QVERIFY2(!driver.seen, "the user asked not to see the box again");
    }

    bool ticked = true;
    {
        ModalDriver driver([&](QWidget *modal) {
            ticked = modal->findChild<QCheckBox *>("showAgainCheckBox")->isChecked();
            modal->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        COMessageBox::showX("Moved", "forced", true, key);
        QVERIFY2(driver.seen, "force shows the box again");
    }
    // A forced box comes up unticked even though false is stored, and OK with the switch unticked
    // writes true again.
    QVERIFY(!ticked);
    QCOMPARE(Settings::getBoolean(key, false), true);
}

void TestMessageBoxes::emptyKeyShowsBoxWithoutSwitch()
{
    const QStringList keysBefore = QSettings().allKeys();
    // Two rounds, so that dismissing the first box is shown not to suppress the second when there
    // is no key to remember it under.
    for (int round = 0; round < 2; ++round) {
        bool boxVisible = true;
        ModalDriver driver([&](QWidget *modal) {
            boxVisible = modal->findChild<QCheckBox *>("showAgainCheckBox")->isVisible();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        COMessageBox::showX("Header", "Content", false, QString());
        QVERIFY(driver.seen);
        QVERIFY(!boxVisible);
    }
    // Comparing the whole key list catches an entry stored under whatever name.
    QCOMPARE(QSettings().allKeys(), keysBefore);
}

void TestMessageBoxes::yesNoAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::newRow("escape") << "escape" << int(QMessageBox::No);
    QTest::newRow("close button") << "close" << int(QMessageBox::No);
    QTest::newRow("return takes the default") << "return" << int(QMessageBox::Yes);
    QTest::newRow("no button") << "no" << int(QMessageBox::No);
}

void TestMessageBoxes::yesNoAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QWidget *parent = nullptr;
    ModalDriver driver([action, &parent](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        parent = modal->parentWidget();
        if (action == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == "close")
            box->close();
        else if (action == "return")
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->button(QMessageBox::No)->click();
    });
    const int result = COMessageBox::yesNo("Remove playlist?", "It cannot be undone.");
    QVERIFY(driver.seen);
    // The box has to hang on the main window even though yesNo() is given no parent.
    QCOMPARE(parent, CoreState::mainWindow);
    QCOMPARE(result, answer);
}

void TestMessageBoxes::forms()
{
    CUMessageBox box(window);
    QCOMPARE(box.windowTitle(), QString("Message"));
    QCOMPARE(box.size(), QSize(400, 209));
    QCOMPARE(box.windowModality(), Qt::WindowModal);
    QCOMPARE(box.findChild<QCheckBox *>("showAgainCheckBox")->text(), QString("Don't show next time"));

    ProgressDialog *busy = ProgressDialog::getInstance();
    QCOMPARE(ProgressDialog::getInstance(), busy);
    QCOMPARE(busy->parentWidget(), window);
    QCOMPARE(busy->windowTitle(), QString("Progress"));
    QCOMPARE(busy->findChild<QLabel *>("label")->text(), QString("Working..."));
    QLabel *animation = busy->findChild<QLabel *>("progressLabel");
    // Checked before the next line dereferences it; QVERIFY leaves the function when it fails.
    QVERIFY(animation->movie());
    QVERIFY2(animation->movie()->isValid(), "the busy animation loads from the resources");
    QCOMPARE(animation->movie()->state(), QMovie::Running);
}

void TestMessageBoxes::busyDialogActsOnlyOnChange()
{
    ProgressDialog *busy = ProgressDialog::getInstance();
    QDialog other(window);
    CoreState::presentDialog(&other);
    other.show();

    busy->present(true);
    QVERIFY(busy->isVisible());
    QVERIFY2(!other.isVisible(), "presenting the busy dialog hides the one presented before");
    QCOMPARE(CoreState::currentDialog.data(), busy);
    // A repeated call must change nothing: presenting hides the dialog that was current, which by
    // now is the busy dialog itself.
    busy->present(true);
    QVERIFY(busy->isVisible());
    QCOMPARE(CoreState::currentDialog.data(), busy);

    busy->present(false);
    QVERIFY(!busy->isVisible());
    QVERIFY(CoreState::currentDialog.isNull());

    CoreState::presentDialog(&other);
    other.show();
    // The busy dialog is already hidden, so this call must not clear or hide the dialog presented
    // since.
    busy->present(false);
    QCOMPARE(CoreState::currentDialog.data(), &other);
    QVERIFY(other.isVisible());
    // `other` lives on the stack, so it is taken out of CoreState before it goes.
    CoreState::presentDialog(nullptr);
}

PANORELL_TEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
