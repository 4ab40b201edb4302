#pragma once

#include <QString>

// The one account record.
class User
{
public:
    static User *getDefault();
    void read();
};
