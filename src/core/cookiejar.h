#pragma once

#include <QDataStream>
#include <QFuture>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>

class AutoSaver;

// The web view's cookies, kept across runs in "cookies.ini" in the cookie folder together with three
// lists of host exceptions; the two policies live in the main settings, group "cookies". Nothing is
// read until the jar is first used, and changes are written by the saver a little later, in bursts,
// on a thread of their own. A cookie is kept only for a domain its page's host domain-matches, and
// the jar is bounded as browsers bound theirs.
class CookieJar : public QNetworkCookieJar
{
    Q_OBJECT
    Q_PROPERTY(AcceptPolicy acceptPolicy READ acceptPolicy WRITE setAcceptPolicy)
    Q_PROPERTY(KeepPolicy keepPolicy READ keepPolicy WRITE setKeepPolicy)
    Q_PROPERTY(QStringList blockedCookies READ blockedCookies WRITE setBlockedCookies)
    Q_PROPERTY(QStringList allowedCookies READ allowedCookies WRITE setAllowedCookies)
    Q_PROPERTY(QStringList allowForSessionCookies READ allowForSessionCookies WRITE setAllowForSessionCookies)

    // The cookie table models read and edit the stored list directly.
    friend class CookieModel;
    friend class CookieExceptionsModel;

signals:
    void cookiesChanged();

public:
    enum AcceptPolicy { AcceptAlways = 0, AcceptNever = 1, AcceptOnlyFromSitesNavigatedTo = 2 };
    Q_ENUM(AcceptPolicy)

    enum KeepPolicy { KeepUntilExpire = 0, KeepUntilExit = 1, KeepUntilTimeLimit = 2 };
    Q_ENUM(KeepPolicy)

    static constexpr int kTimeLimitDays = 90;
    // Name and value together; a longer cookie is refused.
    static constexpr int kMaxCookieBytes = 4096;
    // Past these the oldest cookies go first.
    static constexpr int kMaxCookiesPerDomain = 180;
    static constexpr int kMaxCookies = 3000;
    // A larger "cookies.ini" than a full jar makes is set aside unread.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit CookieJar(QObject *parent = nullptr);
    ~CookieJar() override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    AcceptPolicy acceptPolicy() const;
    void setAcceptPolicy(AcceptPolicy policy);

    KeepPolicy keepPolicy() const;
    void setKeepPolicy(KeepPolicy policy);

    QStringList blockedCookies() const;
    QStringList allowedCookies() const;
    QStringList allowForSessionCookies() const;

    void setBlockedCookies(const QStringList &list);
    void setAllowedCookies(const QStringList &list);
    void setAllowForSessionCookies(const QStringList &list);

    // "cookies.ini" in the cookie folder.
    static QString cookieFile();
    // Removes "cookies.ini" for good: no jar that exists now writes it again (a factory reset).
    static void removeStoredCookies();

public slots:
    void clear();
    void loadSettings();

private slots:
    void save();

private:
    void load();
    void loadIfNeeded() const;
    void purgeOldCookies();
    // Whether this jar may still write "cookies.ini": not once the stored cookies were removed for good.
    bool mayStore() const;

    bool m_loaded = false;
    int m_generation = 0;
    QFuture<void> m_saving;
    AutoSaver *m_saver = nullptr;
    AcceptPolicy m_acceptCookies = AcceptOnlyFromSitesNavigatedTo;
    KeepPolicy m_keepCookies = KeepUntilExpire;
    QStringList m_exceptionsBlock;
    QStringList m_exceptionsAllow;
    QStringList m_exceptionsAllowForSession;
};

// The stored form of the cookie list: a version (23), a count, then each cookie's full raw form.
QDataStream &operator<<(QDataStream &stream, const QList<QNetworkCookie> &list);
QDataStream &operator>>(QDataStream &stream, QList<QNetworkCookie> &list);
