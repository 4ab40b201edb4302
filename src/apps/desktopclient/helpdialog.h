#pragma once

#include <QDialog>
#include <QUrl>

namespace Ui {
class HelpDialog;
}

// The how-to page of the service's site. A link clicked on it opens in the system browser and the
// dialog keeps its page.
class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *parent);
    ~HelpDialog() override;

public slots:
    void linkClicked_Slot(QUrl url);

private:
    Ui::HelpDialog *ui;
};
