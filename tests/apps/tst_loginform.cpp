#include "support/hermetichome.h"

#include "apps/desktopclient/loginform.h"
#include "buildconfig.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Takes the form's textChanged as a window that embeds it would.
class TextReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList texts;
public slots:
    void textChanged(const QString &text) { texts << text; }
};

class TestLoginForm : public QObject
{
    Q_OBJECT

private:
    template<class T = QWidget>
    static T *part(const LoginForm &form, const char *name)
    {
        return form.findChild<T *>(QLatin1String(name));
    }
    static bool passwordShown(const LoginForm &form)
    {
        return part(form, "passwordLabel")->isVisibleTo(&form) && part(form, "passwordLineEdit")->isVisibleTo(&form);
    }
    static bool shownActive(LoginForm &form)
    {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

private slots:
    // Mode 1 asks for the e-mail address alone, mode 0 for member name and password with the
    // keyboard on the name; any other mode leaves the form as it was.
    void setMode_data()
    {
        QTest::addColumn<int>("before"); // -1: a new form
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("nameLabel");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("focusOnName");
        QTest::newRow("1") << -1 << 1 << "email:" << false << false;
        QTest::newRow("0 after 1") << 1 << 0 << "Member name:" << true << true;
        QTest::newRow("2 after 1") << 1 << 2 << "email:" << false << false;
        QTest::newRow("-1 after 0") << 0 << -1 << "Member name:" << true << false;
        QTest::newRow("2 on a new form") << -1 << 2 << "Member name:" << true << false;
    }

    void setMode()
    {
        QFETCH(int, before);
        QFETCH(int, mode);
        QFETCH(QString, nameLabel);
        QFETCH(bool, password);
        QFETCH(bool, focusOnName);
        // The form embedded in a window beside a field of the window's own, which has the keyboard.
        QWidget window;
        auto *form = new LoginForm(&window);
        auto *elsewhere = new QLineEdit(&window);
        elsewhere->move(0, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (before >= 0)
            form->setMode(before);
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());

        form->setMode(mode);
        QCOMPARE(part<QLabel>(*form, "usernameLabel")->text(), nameLabel);
        QCOMPARE(passwordShown(*form), password);
        QCOMPARE(part(*form, "userNameLineEdit")->hasFocus(), focusOnName);
        QCOMPARE(elsewhere->hasFocus(), !focusOnName);
    }

    // The fields report each change to the receiver, give back what was typed, and clear() empties
    // both with the keyboard on the name; the link goes to the brand site.
    void fields()
    {
        LoginForm form;
        TextReceiver receiver;
        form.connectSignals(&receiver);
        QVERIFY(shownActive(form));
        auto *name = part<QLineEdit>(form, "userNameLineEdit");
        auto *password = part<QLineEdit>(form, "passwordLineEdit");
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        form.setUserName("ann");
        password->setFocus();
        QTest::keyClicks(password, "pw");
        QCOMPARE(form.getUsername(), QString("ann"));
        QCOMPARE(form.getPassword(), QString("pw"));
        QCOMPARE(receiver.texts, (QStringList {"ann", "p", "pw"}));

        form.clear();
        QCOMPARE(form.getUsername(), QString());
        QCOMPARE(form.getPassword(), QString());
        QVERIFY(name->hasFocus());

        auto *link = part<QLabel>(form, "label");
        QVERIFY(link->openExternalLinks());
        QVERIFY(link->text().contains(
            QString("href=\"%1/\"").arg(QString::fromUtf8(BuildConfig::kBrandSiteUrl).toHtmlEscaped())));
        QVERIFY(link->text().contains("forgot name/password"));
    }
};

PANORELL_TEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
