// GLib's headers come first: they use "signals" as a name, which Qt's headers define as a macro.
#include <libsecret/secret.h>

#include "core/credentialstore.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The generic schema with "service" and "account" mirrors the keychain's generic-password item, so
// both platforms name the item the same way.
const SecretSchema *schema()
{
    static const SecretSchema s = {"org.freedesktop.Secret.Generic", SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

std::atomic<bool> g_reported {false};
QMutex g_reasonLock;
QString g_reason;

// A store that is unreachable stays so for the whole run; one line in the log is enough.
void report(const char *operation, GError *error)
{
    if (!error)
        return;
    if (!g_reported.exchange(true)) {
        const QString reason = QString::fromUtf8(error->message);
        qWarning() << "CredentialStore:" << operation << "failed:" << reason;
        QMutexLocker locker(&g_reasonLock);
        g_reason = reason;
    }
    g_error_free(error);
}

} // namespace

QString CredentialStore::read(const QString &service, const QString &account, bool *found, bool *reached)
{
    if (found)
        *found = false;
    if (reached)
        *reached = true;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(
        schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error) {
        report("read", error);
        if (reached)
            *reached = false;
        return QString();
    }
    if (!secret)
        return QString();
    const QString text = QString::fromUtf8(secret);
    secret_password_free(secret);
    if (found)
        *found = true;
    return text;
}

bool CredentialStore::write(const QString &service, const QString &account, const QString &secret)
{
    if (secret.isEmpty())
        return remove(service, account);
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = service.toUtf8() + " " + account.toUtf8();
    QByteArray value = secret.toUtf8();
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
        value.constData(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    value.fill('\0');
    if (error) {
        report("write", error);
        return false;
    }
    return stored;
}

bool CredentialStore::remove(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    // False without an error only means there was no item to remove.
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error) {
        report("remove", error);
        return false;
    }
    return true;
}

QString CredentialStore::failureReason()
{
    QMutexLocker locker(&g_reasonLock);
    return g_reason;
}
