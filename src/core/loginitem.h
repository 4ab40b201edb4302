#pragma once

#include <QObject>

// Registers the program to start at the current user's log-in, at every start; an existing
// registration is left as it is.
class LoginItemX : public QObject
{
public:
    static void init();
};
