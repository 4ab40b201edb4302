#pragma once

// Registers the program to start at the current user's log-in.
class LoginItemX
{
public:
    static void init();
};
