/*
 * Keeps secrets as macOS keychain items through the Security framework. Each operation names its
 * item with the same service and account query, then sorts the returned status: a missing item is
 * an ordinary answer, while other failures go to a shared report. That report logs the first
 * failure and keeps its reason for later callers, with an atomic flag and a mutex between threads.
 * Core Foundation objects are not managed by C++, so each function releases what it created or was
 * handed.
 */
#include "core/credentialstore.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

namespace {

std::atomic<bool> g_reported {false};
QMutex g_reasonLock;
QString g_reason;

void report(const char *operation, OSStatus status)
{
    // exchange() returns the old value, so just one caller gets in, even when two threads fail
    // together; later failures do not alter the reason.
    if (!g_reported.exchange(true)) {
        qWarning() << "CredentialStore:" << operation << "failed, status" << int(status);
        // The number remains the reason when the system has no text for the status or the text
        // does not fit the buffer.
        QString reason = QStringLiteral("keychain status %1").arg(int(status));
        CFStringRef message = SecCopyErrorMessageString(status, nullptr);
        if (message) {
            char buffer[512];
            if (CFStringGetCString(message, buffer, sizeof(buffer), kCFStringEncodingUTF8))
                reason = QString::fromUtf8(buffer);
            CFRelease(message);
        }
        QMutexLocker locker(&g_reasonLock);
        g_reason = reason;
    }
}

// The caller releases the string. Its length is counted in UTF-8 bytes, not characters: "é" counts
// as 2.
CFStringRef toCF(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size(),
        kCFStringEncodingUTF8, false);
}

// The query that names one generic-password item of the user's keychain; the caller releases it.
CFMutableDictionaryRef itemQuery(const QString &service, const QString &account)
{
    CFMutableDictionaryRef query = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef s = toCF(service);
    CFStringRef a = toCF(account);
    CFDictionarySetValue(query, kSecClass, kSecClassGenericPassword);
    CFDictionarySetValue(query, kSecAttrService, s);
    CFDictionarySetValue(query, kSecAttrAccount, a);
    // The dictionary retained both strings when they were set, so they live until the query is
    // released.
    CFRelease(s);
    CFRelease(a);
    return query;
}

} // namespace

QString CredentialStore::read(const QString &service, const QString &account, bool *found, bool *reached)
{
    if (found)
        *found = false;
    if (reached)
        *reached = true;
    CFMutableDictionaryRef query = itemQuery(service, account);
    // Without this the search would only tell that the item exists and hand back no secret.
    CFDictionarySetValue(query, kSecReturnData, kCFBooleanTrue);
    CFDictionarySetValue(query, kSecMatchLimit, kSecMatchLimitOne);
    CFTypeRef result = nullptr;
    const OSStatus status = SecItemCopyMatching(query, &result);
    CFRelease(query);
    // Not a failure: *reached stays true, *found stays false and nothing is logged.
    if (status == errSecItemNotFound)
        return QString();
    if (status != errSecSuccess || !result) {
        report("read", status);
        if (reached)
            *reached = false;
        return QString();
    }
    CFDataRef data = static_cast<CFDataRef>(result);
    // The bytes carry no terminating zero, hence the explicit length. fromUtf8() copies them, so
    // the result can be released next.
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), int(CFDataGetLength(data)));
    CFRelease(result);
    if (found)
        *found = true;
    return text;
}

bool CredentialStore::write(const QString &service, const QString &account, const QString &secret)
{
    if (secret.isEmpty())
        return remove(service, account);
    const QByteArray utf8 = secret.toUtf8();
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size());
    CFMutableDictionaryRef query = itemQuery(service, account);
    CFMutableDictionaryRef change = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(change, kSecValueData, data);
    // Update comes first because adding an item that exists is refused as a duplicate. The query
    // gains the secret only once it turns into the new item's description; for the update it must
    // hold search terms alone.
    OSStatus status = SecItemUpdate(query, change);
    if (status == errSecItemNotFound) {
        CFDictionarySetValue(query, kSecValueData, data);
        status = SecItemAdd(query, nullptr);
    }
    CFRelease(change);
    CFRelease(query);
    CFRelease(data);
    if (status != errSecSuccess) {
        report("write", status);
        return false;
    }
    return true;
}

bool CredentialStore::remove(const QString &service, const QString &account)
{
    CFMutableDictionaryRef query = itemQuery(service, account);
    const OSStatus status = SecItemDelete(query);
    CFRelease(query);
    if (status != errSecSuccess && status != errSecItemNotFound) {
        report("remove", status);
        return false;
    }
    return true;
}

QString CredentialStore::failureReason()
{
    QMutexLocker locker(&g_reasonLock);
    return g_reason;
}
