#pragma once

#include <QObject>

class QWidget;

// The actions of the program's first start, and the welcome tour shortly after every start. The
// application object makes one at start-up, never deletes it, and calls initialize() with the main
// window.
class FirstTimeSetup : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWelcomeDelayMs = 3000;

    FirstTimeSetup() = default;

    void initialize(QWidget *mainWindow);

private slots:
    void show_Slot();
};
