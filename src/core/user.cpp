#include "user.h"

User *User::getDefault()
{
    static User user;
    return &user;
}

void User::read()
{
}
