#pragma once

#include <QNetworkCookieJar>

class QNetworkAccessManager;

// The cookie jar of every network manager of the program: it keeps no cookie a server sets and
// sends none, so nothing of one sign-in (or of a poster host) travels with later requests. The
// session goes in the signed requests' own headers, never in a cookie.
class CookielessJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;

    // Gives the manager a jar of this kind (owned by the manager).
    static void install(QNetworkAccessManager &manager);
};
