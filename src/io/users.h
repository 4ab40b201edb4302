#pragma once

#include <QString>

// Account creation on the service; the program itself never calls it.
class Users
{
public:
    static bool createUser(const QString &firstName, const QString &lastName, const QString &email,
        const QString &password, const QString &avatarUuid);
};
