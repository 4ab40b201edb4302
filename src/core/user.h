#pragma once

#include "core/singleton.h"

#include <QRecursiveMutex>
#include <QString>

// The device record of the account. Nothing in the program changes it: it is read at start and
// written back with the account record as it was read.
class Device
{
public:
    void read();
    void write() const;
    // Empties the record and stores the emptied record.
    void clear();

    QString uuid;
    bool active = false;
    QString name;
    QString createdAt;
    QString modifiedAt;
};

// The one account record of the process: the signed-in account, or the shared guest account while
// nobody is signed in. Every field is kept in the settings but the API token, which lives in the
// platform credential store only.
//
// Worker threads read the token while the GUI thread changes the record, so one recursive lock guards
// every field. It is always taken before the settings store's lock, never inside it.
class User
{
public:
    // The key of the token's credential-store item; the item's service is the application name.
    static const QString kTokenAccount;

    static User *getDefault();

    // The guest account's sign-in: the settings "kGuestEmail" and "kGuestPassword", whose defaults
    // the installation provides.
    static QString guestEmail();
    static QString guestPassword();

    void read();
    void write();

    void postLogin(const QString &firstName, const QString &email, const QString &uuid, const QString &token,
        const QString &accountUrl);
    void postGuestLogin(bool force);
    bool isGuest() const;
    void logout();

    void setLoggedIn(bool loggedIn);
    bool isLoggedIn() const;

    // The last read() could not reach the credential store, so a remembered token, if there was one,
    // is not known in this run.
    bool isTokenUnreadable() const;
    // The last write() could not put the token into the credential store: it lives in memory for this
    // run only, and the next start will not know it.
    bool isTokenUnsaved() const;

    // The installation's analytics id, a braced UUID made at the first call and kept in the settings.
    QString getMixPanelId();

    QString getEmail() const;
    void setEmail(const QString &email);
    QString getUuid() const;
    QString getAuthenticationToken() const;
    void setAuthenticationToken(const QString &token);
    QString getAccountUrl() const;
    void setAccountUrl(const QString &accountUrl);
    QString getFirstName() const;
    void setFirstName(const QString &firstName);
    QString getLastName() const;
    void setLastName(const QString &lastName);
    bool isRemember() const;
    void setRemember(bool remember);

private:
    friend class Singleton<User>;
    User();
    ~User();
    User(const User &) = delete;
    User &operator=(const User &) = delete;

    static QString tokenService();

    mutable QRecursiveMutex lock;
    QString email;
    QString uuid;
    QString authenticationToken;
    QString accountUrl;
    QString lastName;
    QString firstName;
    bool loggedIn = false;
    bool remember = false;
    bool tokenUnreadable = false;
    bool tokenUnsaved = false;
    Device *device;
};

// Sign-in details shared with the product's companion applications; the program itself never calls it.
class AppSuite
{
public:
    static void saveAuthInfo(const QString &email, const QString &token, const QString &device);
};
