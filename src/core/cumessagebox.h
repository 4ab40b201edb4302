#pragma once

#include <QDialog>

namespace Ui {
class CUMessageBox;
}

// The message box with a "Don't show next time" switch.
class CUMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit CUMessageBox(QWidget *parent);
    ~CUMessageBox() override;

    void setInformativeText(const QString &text);
    void setText(const QString &text);
    void setDontShowAgain(bool show);
    bool isChecked() const;

private:
    Ui::CUMessageBox *ui;
};
