#pragma once

#include <QDialog>

// The calendar options window; its controls come with the dialog's own work.
class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarDialog(QWidget *parent);
    ~CalendarDialog() override;
};
