#pragma once

#include "core/singleton.h"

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

private:
    friend class Singleton<ProgressDialog>;
    // Over the main window, which must exist by the first call of getInstance().
    ProgressDialog();
    ~ProgressDialog() override;

    Ui::ProgressDialog *ui;
    QMovie *movie;
};
