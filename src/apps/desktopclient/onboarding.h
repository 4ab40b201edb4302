#pragma once

#include <QDialog>
#include <QStringList>

class Ui_Onboarding;

// The welcome tour: four pictures of the service, one page at a time, with a switch that decides
// whether the tour comes back at the next start.
class Onboarding : public QDialog
{
    Q_OBJECT
public:
    explicit Onboarding(QWidget *parent);
    ~Onboarding() override;

    // Sets the form up and opens the first page; call it once, before the tour is shown.
    void initialize();
    void postState();
    void load();

public slots:
    void showClicked();
    void nextClickedSlot();
    void previousClickedSlot();

private:
    Ui_Onboarding *form;
    int pageIndex = 0;
    QStringList pageUrls;
};
