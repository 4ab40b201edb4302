#pragma once

#include <QDialog>

class QMovie;

namespace Ui {
class ProgressDialog;
}

// The one busy dialog ("Working..."), shown while a photo is being fetched.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    static ProgressDialog *getInstance();

    // Acts only on a change of visibility, so repeated calls with the same value are harmless.
    void present(bool visible);

    static ProgressDialog *instance;

private:
    explicit ProgressDialog(QWidget *parent);
    ~ProgressDialog() override;

    Ui::ProgressDialog *ui;
    QMovie *movie;
};
