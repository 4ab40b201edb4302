#pragma once

#include <QDialog>

namespace Ui {
class CalendarDialog;
}

// The options of the month calendar drawn onto the wallpaper. Each control writes its key the moment
// it changes; a change of size, first weekday or month count also asks the wallpaper engine to reload
// the calendar, while turning it on or off and choosing its corner wait for the next wallpaper.
class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarDialog(QWidget *parent);
    ~CalendarDialog() override;

private slots:
    void clicked_Enabled();
    void currentIndexChanged_ChangeSize(int index);
    void currentIndexChanged_ChangeStartOn(int index);
    void currentIndexChanged_ChangePosition(int index);
    void currentIndexChanged_ChangePast(int index);
    void currentIndexChanged_ChangeFuture(int index);

private:
    Ui::CalendarDialog *ui;
};
