#pragma once

#include "singleapplication.h"

// The application object: main window, tray, timers and the slots that route between subsystems.
class DCApplication : public SingleApplication
{
    Q_OBJECT
public:
    DCApplication(int &argc, char **argv);
    ~DCApplication() override;

    void startup();

public slots:
    void aboutToQuit();
};
