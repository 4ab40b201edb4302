#pragma once

#include <QString>

// One secret per (service, account) pair in the platform's credential store: the Secret Service on
// Linux, a generic-password item of the user's keychain on macOS. The calls are synchronous and need no
// Qt event loop or application object, so the account record can be read during start-up.
//
// A store that cannot be reached (no session bus, a locked keyring) reads as having no item and
// refuses writes; the failure is logged once per run, never with the secret. Callers keep the secret
// in memory then: nothing here falls back to a file.
class CredentialStore
{
public:
    // The secret, or an empty text when there is none or the store cannot be reached; *found tells
    // whether there was an item, *reached whether the store could be asked at all.
    static QString read(const QString &service, const QString &account, bool *found = nullptr, bool *reached = nullptr);
    // Replaces the item's secret; an empty secret removes the item. False when the store refused.
    static bool write(const QString &service, const QString &account, const QString &secret);
    // True when no item is left afterwards (also when there was none).
    static bool remove(const QString &service, const QString &account);
    // Why the store refused, as the first failure of this run put it; empty while nothing has failed.
    static QString failureReason();
};
