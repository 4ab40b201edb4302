#include "dcapplication.h"

#include "logger.h"
#include "settings.h"

DCApplication::DCApplication(int &argc, char **argv)
    : SingleApplication(argc, argv)
{
}

DCApplication::~DCApplication() = default;

void DCApplication::startup()
{
    connect(this, &QCoreApplication::aboutToQuit, this, &DCApplication::aboutToQuit);
}

void DCApplication::aboutToQuit()
{
    Settings::set("kCrashed", false);
    // What the log still buffers would be lost with the process.
    Logger::getInstance()->update();
}
