#pragma once

#include "core/models/account_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The user panel's rules that need no window: the subscription countdown, the names in the header,
// the notices shown, and how the server's menu and social entries rename the panel's fixed actions
// and tiles.
namespace UserPanelRules {

// Time left until a moment, split up; all zero means no countdown.
struct CountdownData
{
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    qint64 totalSeconds = 0;

    static CountdownData fromTarget(const QDateTime &target, const QDateTime &now);
    bool isZero() const { return totalSeconds < 1; }
    friend bool operator==(const CountdownData &, const CountdownData &) = default;
};

// The expiry text as a moment: an ISO 8601 date or date and time ("/" read as "-"; a date alone is
// local midnight, a time without an offset local time), else a year-month-day with one- or
// two-digit month and day. Out-of-range months and days carry over; only ASCII digits are read.
std::optional<QDateTime> parseExpireDate(const std::optional<QString> &text);
// What the countdown runs to: a readable expiry later than now, else now plus the days left;
// none for a non-subscriber or without either.
std::optional<QDateTime> resolveCountdownTarget(const std::optional<QString> &expireDate, int daysLeft,
                                                bool isSubscriber, const QDateTime &now);

// The header's name: the display name, else the user name, else "کاربر #" and the id.
QString displayName(const std::optional<UserPanelOverview> &overview, qint64 userId);
// The avatar's letter: the name's first character in upper case ("ک" for an empty name).
QString avatarLetter(const QString &name);
// The header's second line: the e-mail, else "@" and the user name, else none.
std::optional<QString> identityLine(const std::optional<UserPanelOverview> &overview);

// The notices to show: the value (else the label) trimmed and in lower case must be non-empty and
// hold neither "تلویزیون" nor "tv"; at most three.
QList<PanelNotificationItem> visibleNotifications(const QList<PanelNotificationItem> &notices);
// The text a notice shows: its value when present, else its label, trimmed.
QString noticeText(const PanelNotificationItem &notice);

// Trimmed, lower case, every "-" and blank made "_".
QString normalizeAlias(const QString &text);
// An action's label: the first menu entry whose key or screen equals an alias (normalised), or
// whose label contains one; its label, or the fallback when that is empty or nothing matches.
QString resolveMenuLabel(const QList<PanelMenuItem> &entries, const QStringList &aliases, const QString &fallback);

struct SocialLink
{
    QString title;
    QString url;
    QString iconAsset;
    friend bool operator==(const SocialLink &, const SocialLink &) = default;
};
// A social tile: the first entry whose key, screen or label contains an alias gives its title and
// address (each falling back when blank).
SocialLink resolveSocialLink(const QList<PanelMenuItem> &entries, const QStringList &aliases,
                             const QString &fallbackTitle, const QString &fallbackUrl, const QString &iconAsset);

// The profile form's e-mail test: one "@" with text before it and, after it, a "." that does not
// come first.
bool looksLikeEmail(const QString &text);

} // namespace UserPanelRules
