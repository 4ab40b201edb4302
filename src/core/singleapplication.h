#pragma once

#include <QApplication>

// Only one instance runs per user; the constructor finds out whether this one is it.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    bool shouldContinue() const { return continueFlag; }

signals:
    void showUp();

private:
    bool continueFlag = true;
};
