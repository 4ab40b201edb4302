#pragma once

#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class LoginForm;
}

// The member name and password fields as a form to embed in a window. In mode 1 it asks for an
// e-mail address alone.
class LoginForm : public QWidget
{
    Q_OBJECT
public:
    explicit LoginForm(QWidget *parent = nullptr);
    ~LoginForm() override;

    // 0: member name and password; 1: e-mail address only; any other mode changes nothing.
    void setMode(int mode);
    // Both fields' textChanged(const QString &) reach the receiver's textChanged(const QString &).
    template<class Receiver>
    void connectSignals(Receiver *receiver)
    {
        void (Receiver::*slot)(const QString &) = &Receiver::textChanged;
        for (QLineEdit *field : fields())
            connect(field, &QLineEdit::textChanged, receiver, slot);
    }

    QString getUsername() const;
    QString getPassword() const;
    void setUserName(QString name);
    void clear();

private:
    QList<QLineEdit *> fields() const;

    Ui::LoginForm *ui;
};
