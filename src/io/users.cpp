#include "io/users.h"

#include "io/networkmanager.h"

#include <QVariantMap>

bool Users::createUser(const QString &firstName, const QString &lastName, const QString &email, const QString &password,
    const QString &avatarUuid)
{
    QVariantMap body;
    body["first_name"] = firstName;
    body["last_name"] = lastName;
    body["email"] = email;
    body["password"] = password;
    body["avatar_uuid"] = avatarUuid;
    bool ok = false;
    NetworkManager network(nullptr, 0);
    // The reply's token is not kept: the new account signs in through the sign-in protocol.
    network.synchronousPost("/api/v3/users", body, &ok, false);
    return ok;
}
