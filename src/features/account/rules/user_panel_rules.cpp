/*
 * Reduces the panel's raw data to values ready to show, with the current time passed in by the
 * caller. An expiry text goes through parseExpireDate to resolveCountdownTarget, and
 * CountdownData::fromTarget splits the time to the chosen moment into units. The menu and social
 * resolvers run the entries past the two alias matchers, which share normalizeAlias, and
 * visibleNotifications filters on the text that noticeText picks. Nothing here reports an error:
 * unreadable dates give no value, and missing names, labels and addresses give a fallback.
 */
#include "features/account/rules/user_panel_rules.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace UserPanelRules {

namespace {

// The date at year, month and day, months and days past their range carrying over (month 13 is
// January of the next year, day 0 the last day of the month before).
std::optional<QDate> carriedDate(int year, int month, int day)
{
    // Counting starts on the first of January because every month has a first day, so addMonths
    // has no day to shorten. 2024-02-31 becomes February 1, then 30 days more, which is March 2.
    // Year 0 does not exist in QDate and is refused.
    const QDate start(year, 1, 1);
    if (!start.isValid())
        return std::nullopt;
    const QDate date = start.addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> parseIso(const QString &text)
{
    // Date with or without "-", then after "T" or a blank the hours, optional minutes and seconds
    // (colons optional), an optional fraction and an optional "Z" or numeric offset.
    static const QRegularExpression iso(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<QDate> date = carriedDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date)
        return std::nullopt;
    // The clock fields are not range-checked but added to midnight as a duration, so an hour past
    // 23 runs into the next day.
    const int hours = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minutes = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int seconds = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int millis = 0;
    // Padding with two zeros and keeping three digits reads the fraction as milliseconds, the rest
    // cut off: "5" becomes "500", "123456" becomes "123".
    if (!m.captured(7).isEmpty())
        millis = QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const qint64 offsetMs = (qint64(hours) * 3600 + qint64(minutes) * 60 + seconds) * 1000 + millis;
    if (m.captured(8).isEmpty())
        return QDateTime(*date, QTime(0, 0), QTimeZone::systemTimeZone()).addMSecs(offsetMs);
    // With "Z" the sign group stays empty and the offset remains 0.
    int zoneSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        zoneSeconds = m.captured(10).toInt() * 3600 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt() * 60);
        if (m.captured(9) == QLatin1String("-"))
            zoneSeconds = -zoneSeconds;
    }
    // The written time is ahead of UTC by its offset, so the offset is taken off: 12:00+03:30 has
    // 12600 zone seconds and gives 08:30 UTC.
    return QDateTime(*date, QTime(0, 0), QTimeZone::utc()).addMSecs(offsetMs).addSecs(-zoneSeconds);
}

bool matchesExactly(const PanelMenuItem &entry, const QString &alias)
{
    // Only key and screen are compared in normalised form; the label is searched for the alias as
    // written, in lower case, so "-" and "_" stay different there. An alias must not be empty,
    // since every label contains the empty text.
    const QString wanted = normalizeAlias(alias);
    return normalizeAlias(entry.key) == wanted || normalizeAlias(entry.screen.value_or(QString())) == wanted
        || entry.label.trimmed().toLower().contains(alias.toLower());
}

bool matchesLoosely(const PanelMenuItem &entry, const QString &alias)
{
    // Unlike matchesExactly, an alias inside a longer key or screen is enough: "my-page" becomes
    // "my_page" and is found in "open_my_page".
    const QString wanted = normalizeAlias(alias);
    return normalizeAlias(entry.key).contains(wanted)
        || normalizeAlias(entry.screen.value_or(QString())).contains(wanted)
        || entry.label.trimmed().toLower().contains(alias.toLower());
}

} // namespace

CountdownData CountdownData::fromTarget(const QDateTime &target, const QDateTime &now)
{
    const qint64 d = now.msecsTo(target) * 1000; // microseconds
    CountdownData out;
    out.totalSeconds = d / 1'000'000;
    // A target in the past or less than a second away gives the all-zero value, so the parts below
    // are never negative.
    if (out.totalSeconds < 1)
        return CountdownData();
    // Each part is the whole count of its unit less what the larger units hold. For 90061 seconds
    // that is 1 day, 25 - 24 = 1 hour, 1501 - 25 * 60 = 1 minute and 90061 - 1501 * 60 = 1 second.
    out.days = d / 86'400'000'000;
    out.hours = d / 3'600'000'000 - out.days * 24;
    out.minutes = d / 60'000'000 - (d / 3'600'000'000) * 60;
    out.seconds = out.totalSeconds - (d / 60'000'000) * 60;
    return out;
}

std::optional<QDateTime> parseExpireDate(const std::optional<QString> &text)
{
    QString value = text.value_or(QString()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    value.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (auto moment = parseIso(value))
        return moment;
    // Reached by dates such as "2025/3/7", which the ISO pattern refuses because it needs two
    // digits for month and day.
    static const QRegularExpression loose(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    const QRegularExpressionMatch m = loose.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<QDate> date = carriedDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date)
        return std::nullopt;
    return QDateTime(*date, QTime(0, 0), QTimeZone::systemTimeZone());
}

std::optional<QDateTime> resolveCountdownTarget(const std::optional<QString> &expireDate, int daysLeft,
                                                bool isSubscriber, const QDateTime &now)
{
    if (!isSubscriber)
        return std::nullopt;
    // An expiry that has passed does not end the search: the days left may still give a target.
    if (const auto moment = parseExpireDate(expireDate); moment && *moment > now)
        return moment;
    // This target is counted from now, so every new call moves it forward; callers keep the result
    // while the countdown runs. The 64-bit product holds day counts above 24855, whose seconds
    // would overflow an int.
    if (daysLeft > 0)
        return now.addSecs(qint64(daysLeft) * 24 * 3600);
    return std::nullopt;
}

QString displayName(const std::optional<UserPanelOverview> &overview, qint64 userId)
{
    if (overview) {
        // A name of blanks only counts as missing and lets the next choice through.
        const QString display = overview->displayName.value_or(QString()).trimmed();
        if (!display.isEmpty())
            return display;
        const QString user = overview->userName.value_or(QString()).trimmed();
        if (!user.isEmpty())
            return user;
    }
    return QStringLiteral("کاربر #") + QString::number(userId);
}

QString avatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("ک");
    // One character, a surrogate pair kept whole.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // Upper case can lengthen the result, as "ß" becomes "SS".
    return trimmed.left(length).toUpper();
}

std::optional<QString> identityLine(const std::optional<UserPanelOverview> &overview)
{
    if (!overview)
        return std::nullopt;
    const QString email = overview->email.value_or(QString()).trimmed();
    if (!email.isEmpty())
        return email;
    const QString user = overview->userName.value_or(QString()).trimmed();
    if (!user.isEmpty())
        return QStringLiteral("@") + user;
    return std::nullopt;
}

QString noticeText(const PanelNotificationItem &notice)
{
    // The value wins by being present, not by having text: a present but blank value hides the
    // label, and visibleNotifications then drops the notice.
    return (notice.value ? *notice.value : notice.label.value_or(QString())).trimmed();
}

QList<PanelNotificationItem> visibleNotifications(const QList<PanelNotificationItem> &notices)
{
    QList<PanelNotificationItem> out;
    for (const PanelNotificationItem &notice : notices) {
        // The lower-case copy serves the test only; the notice is passed on unchanged. "tv" is
        // found inside longer words too.
        const QString text = noticeText(notice).toLower();
        if (text.isEmpty() || text.contains(QStringLiteral("تلویزیون")) || text.contains(QLatin1String("tv")))
            continue;
        out.append(notice);
        // Counted after filtering, so dropped notices do not use up the three places.
        if (out.size() == 3)
            break;
    }
    return out;
}

QString normalizeAlias(const QString &text)
{
    // Trimming comes first, or outer blanks would turn into "_". Inside, characters are replaced
    // one for one and runs are not merged: "My - Page" becomes "my___page".
    QString out = text.trimmed().toLower();
    for (QChar &c : out) {
        if (c == QLatin1Char('-') || c.isSpace())
            c = QLatin1Char('_');
    }
    return out;
}

QString resolveMenuLabel(const QList<PanelMenuItem> &entries, const QStringList &aliases, const QString &fallback)
{
    // The order of the entries decides before the order of the aliases: an early entry matching
    // the last alias beats a later one matching the first.
    for (const PanelMenuItem &entry : entries) {
        for (const QString &alias : aliases) {
            if (matchesExactly(entry, alias)) {
                const QString label = entry.label.trimmed();
                // The first match ends the search even when its label is blank.
                return label.isEmpty() ? fallback : label;
            }
        }
    }
    return fallback;
}

SocialLink resolveSocialLink(const QList<PanelMenuItem> &entries, const QStringList &aliases,
                             const QString &fallbackTitle, const QString &fallbackUrl, const QString &iconAsset)
{
    for (const PanelMenuItem &entry : entries) {
        for (const QString &alias : aliases) {
            if (matchesLoosely(entry, alias)) {
                const QString title = entry.label.trimmed();
                const QString url = entry.url.value_or(QString()).trimmed();
                // Title and address fall back separately, so an entry may rename a tile and keep
                // its built-in address; the icon is the caller's in either case.
                return SocialLink{title.isEmpty() ? fallbackTitle : title, url.isEmpty() ? fallbackUrl : url,
                                  iconAsset};
            }
        }
    }
    return SocialLink{fallbackTitle, fallbackUrl, iconAsset};
}

bool looksLikeEmail(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || !value.contains(QLatin1Char('@')))
        return false;
    const QStringList parts = value.split(QLatin1Char('@'));
    if (parts.size() != 2 || parts[0].isEmpty())
        return false;
    return parts[1].contains(QLatin1Char('.')) && !parts[1].startsWith(QLatin1Char('.'));
}

} // namespace UserPanelRules
