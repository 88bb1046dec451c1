/*
 * Answers each cookie request with an empty list and each attempt to store one with false, meaning
 * the jar is unchanged.
 */
#include "core/network/cookieless_jar.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>

QList<QNetworkCookie> CookielessJar::cookiesForUrl(const QUrl &) const
{
    return {};
}

bool CookielessJar::setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &)
{
    return false;
}

bool CookielessJar::insertCookie(const QNetworkCookie &)
{
    return false;
}

bool CookielessJar::updateCookie(const QNetworkCookie &)
{
    return false;
}

void CookielessJar::install(QNetworkAccessManager &manager)
{
    // Replaces the manager's default jar, which would keep cookies, so this belongs before its
    // first request.
    manager.setCookieJar(new CookielessJar(&manager));
}
