#pragma once

#include <QObject>

class QWidget;

// The actions of the program's first start and the welcome tour; the application object makes one at
// start and calls initialize() with the main window. The actions and the tour are not there yet.
class FirstTimeSetup : public QObject
{
    Q_OBJECT
public:
    FirstTimeSetup() = default;

    void initialize(QWidget *mainWindow);
};
