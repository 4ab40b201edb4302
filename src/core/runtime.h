#pragma once

#include <QString>

// Facts about the platform the program runs on.
class Runtime
{
public:
    static bool isDevMachine();
};
