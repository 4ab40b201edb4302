#include "core/user.h"

#include "core/credentialstore.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include "buildconfig.h"

#include <QMutexLocker>
#include <QSettings>
#include <QUuid>

// read() and write() must use the same pair of tokenService() and this name; a token saved under
// another one would not be found at the next start.
const QString User::kTokenAccount = QStringLiteral("authenticationToken");

void Device::read()
{
    uuid = Settings::get(Keys::kDeviceUuid);
    active = Settings::get(Keys::kDeviceActive);
    name = Settings::get(Keys::kDeviceName);
    createdAt = Settings::get(Keys::kDeviceCreatedAt);
    modifiedAt = Settings::get(Keys::kDeviceModifiedAt);
}

void Device::write() const
{
    Settings::set(Keys::kDeviceUuid, uuid);
    Settings::set(Keys::kDeviceActive, active);
    Settings::set(Keys::kDeviceName, name);
    Settings::set(Keys::kDeviceCreatedAt, createdAt);
    Settings::set(Keys::kDeviceModifiedAt, modifiedAt);
}

void Device::clear()
{
    uuid.clear();
    active = false;
    name.clear();
    createdAt.clear();
    modifiedAt.clear();
    write();
}

User::User()
    : device(new Device)
{
}

User::~User()
{
    delete device;
}

User *User::getDefault()
{
    // The first call makes the record with empty fields; nothing is known of the account until
    // read() has run.
    return Singleton<User>::instance();
}

QString User::guestEmail()
{
    return Settings::get(Keys::kGuestEmail);
}

QString User::guestPassword()
{
    return Settings::get(Keys::kGuestPassword);
}

QString User::tokenService()
{
    // From the build rather than the application object, which does not exist yet when start-up reads
    // the record.
    return BuildConfig::applicationName();
}

void User::read()
{
    QMutexLocker locker(&lock);
    loggedIn = false;
    firstName = Settings::get(Keys::kFirstName);
    email = Settings::get(Keys::kEmail);
    uuid = Settings::get(Keys::kUuid);
    // An empty token can mean that none is stored or that the store was out of reach; reached
    // tells the two apart.
    bool reached = true;
    authenticationToken = CredentialStore::read(tokenService(), kTokenAccount, nullptr, &reached);
    tokenUnreadable = !reached;
    accountUrl = Settings::get(Keys::kAccountUrl);
    remember = Settings::get(Keys::kRemember);
    device->read();

    // Earlier versions kept the token in the settings. The key is emptied even when the store refuses
    // the token: it then lives in memory for this run rather than stay on disk in the clear.
    const QString oldToken = Settings::get(Keys::kAuthenticationToken);
    if (!oldToken.isEmpty()) {
        authenticationToken = oldToken;
        tokenUnsaved = !CredentialStore::write(tokenService(), kTokenAccount, authenticationToken);
        Settings::set(Keys::kAuthenticationToken, QString());
    }
}

void User::write()
{
    QMutexLocker locker(&lock);
    Settings::set(Keys::kFirstName, firstName);
    Settings::set(Keys::kEmail, email);
    Settings::set(Keys::kUuid, uuid);
    // A sign-in the user chose not to remember keeps its token in memory for this run only; the item a
    // remembered sign-in left in the store goes, so the next start finds none.
    const bool stored
        = CredentialStore::write(tokenService(), kTokenAccount, remember ? authenticationToken : QString());
    tokenUnsaved = remember && !stored && !authenticationToken.isEmpty();
    Settings::set(Keys::kAccountUrl, accountUrl);
    Settings::set(Keys::kRemember, remember);
    device->write();
}

void User::postLogin(const QString &firstName, const QString &email, const QString &uuid, const QString &token,
    const QString &accountUrl)
{
    QMutexLocker locker(&lock);
    this->firstName = firstName;
    this->email = email;
    this->uuid = uuid;
    authenticationToken = token;
    this->accountUrl = accountUrl;
    loggedIn = true;
    // write() takes the same lock again on this thread, which a non-recursive mutex would answer
    // with a deadlock.
    write();
}

void User::postGuestLogin(bool force)
{
    QMutexLocker locker(&lock);
    // Without force, a record that already names an account is left as it is and nothing is
    // written.
    if (!force && !email.isEmpty())
        return;
    email = guestEmail();
    remember = true;
    write();
}

bool User::isGuest() const
{
    QMutexLocker locker(&lock);
    // An empty email, as before the first read(), counts as guest too. The comparison is exact,
    // letter case included.
    return email.isEmpty() || email == guestEmail();
}

void User::logout()
{
    QMutexLocker locker(&lock);
    loggedIn = false;
    // The guest email rather than an empty one, so the saved record names the guest account at the
    // next start.
    email = guestEmail();
    uuid.clear();
    authenticationToken.clear();
    accountUrl.clear();
    remember = false;
    write();
}

void User::setLoggedIn(bool loggedIn)
{
    QMutexLocker locker(&lock);
    this->loggedIn = loggedIn;
}

bool User::isLoggedIn() const
{
    QMutexLocker locker(&lock);
    return loggedIn;
}

bool User::isTokenUnreadable() const
{
    QMutexLocker locker(&lock);
    return tokenUnreadable;
}

bool User::isTokenUnsaved() const
{
    QMutexLocker locker(&lock);
    return tokenUnsaved;
}

QString User::getMixPanelId()
{
    // Under the record's lock, so two threads asking at the first use agree on one id.
    QMutexLocker locker(&lock);
    // The new UUID is only the default: it is made at each call and dropped when an id is already
    // stored.
    const QString id = Settings::get(Keys::kMixpanelId, QUuid::createUuid().toString());
    Settings::set(Keys::kMixpanelId, id);
    return id;
}

QString User::getEmail() const
{
    QMutexLocker locker(&lock);
    return email;
}

void User::setEmail(const QString &email)
{
    QMutexLocker locker(&lock);
    this->email = email;
}

QString User::getUuid() const
{
    QMutexLocker locker(&lock);
    return uuid;
}

// Returns a copy made under the lock, so a worker can go on using it while the GUI thread signs in
// or out.
QString User::getAuthenticationToken() const
{
    QMutexLocker locker(&lock);
    return authenticationToken;
}

void User::setAuthenticationToken(const QString &token)
{
    QMutexLocker locker(&lock);
    authenticationToken = token;
}

QString User::getAccountUrl() const
{
    QMutexLocker locker(&lock);
    return accountUrl;
}

void User::setAccountUrl(const QString &accountUrl)
{
    QMutexLocker locker(&lock);
    this->accountUrl = accountUrl;
}

QString User::getFirstName() const
{
    QMutexLocker locker(&lock);
    return firstName;
}

void User::setFirstName(const QString &firstName)
{
    QMutexLocker locker(&lock);
    this->firstName = firstName;
}

QString User::getLastName() const
{
    QMutexLocker locker(&lock);
    return lastName;
}

void User::setLastName(const QString &lastName)
{
    QMutexLocker locker(&lock);
    this->lastName = lastName;
}

bool User::isRemember() const
{
    QMutexLocker locker(&lock);
    return remember;
}

void User::setRemember(bool remember)
{
    QMutexLocker locker(&lock);
    this->remember = remember;
}

// Works without the User record and its lock. Settings and token both go under the display name
// with its spaces removed, so "My App" becomes "MyApp".
void AppSuite::saveAuthInfo(const QString &email, const QString &token, const QString &device)
{
    const QString application = QString::fromUtf8(BuildConfig::kDisplayName).remove(' ');
    QSettings suite(QString::fromUtf8(BuildConfig::kOrganizationName), application);
    suite.setValue("kEmail", email);
    suite.setValue("kDevice", device);
    suite.sync();
    CredentialStore::write(application, "kAuthToken", token);
}
