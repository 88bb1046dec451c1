/*
 * Checks the user panel's rules as plain functions: reading expiry dates, choosing and splitting
 * the countdown, filtering notices, finding menu labels and social links, header names and the
 * e-mail check. No server or panel object is involved; inputs are built by the small helpers below
 * and results compared directly. Two rules build on each other: parseExpireDate() reads a date
 * without judging it, and resolveCountdownTarget() then decides whether that date or the remaining
 * day count is used. The current time is passed in, so the countdown results do not depend on when
 * the tests run.
 */
#include "features/account/rules/user_panel_rules.h"
#include "core/services/desktop_api_service.h"

#include <QTimeZone>
#include <QtTest>

using namespace UserPanelRules;

namespace {

// Builds the time in the system's zone, because a date text without a zone is expected to mean
// local time. The tests then hold on machines in different zones.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::systemTimeZone());
}

// The screen and the address are optional, since the lookup rules behave differently when an entry
// has only a key and a label.
PanelMenuItem entry(QString key, QString label, std::optional<QString> screen = std::nullopt,
                    std::optional<QString> url = std::nullopt)
{
    PanelMenuItem item;
    item.key = std::move(key);
    item.label = std::move(label);
    item.screen = std::move(screen);
    item.url = std::move(url);
    return item;
}

PanelNotificationItem notice(std::optional<QString> label, std::optional<QString> value)
{
    return PanelNotificationItem{std::move(label), std::move(value)};
}

} // namespace

// These types are used as test data columns, which need them known to Qt's meta-type system. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(UserPanelRules::CountdownData)
Q_DECLARE_METATYPE(PanelMenuItem)

class TestUserPanelRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expiryParser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        QTest::newRow("iso date") << "2026-03-05" << std::optional(local(2026, 3, 5));
        QTest::newRow("slashes") << "2026/03/05" << std::optional(local(2026, 3, 5));
        QTest::newRow("compact") << "20260305" << std::optional(local(2026, 3, 5));
        QTest::newRow("with time") << "2026-03-05 14:30:15" << std::optional(local(2026, 3, 5, 14, 30, 15));
        QTest::newRow("utc") << "2026-03-05T10:00:00Z"
                             << std::optional(QDateTime(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc()));
        // The offset is taken off to reach UTC: 10:00 at +03:30 is 06:30.
        QTest::newRow("offset") << "2026-03-05T10:00:00+03:30"
                                << std::optional(QDateTime(QDate(2026, 3, 5), QTime(6, 30), QTimeZone::utc()));
        QTest::newRow("one-digit month and day") << "2026/3/5" << std::optional(local(2026, 3, 5));
        // Excess days and months roll over instead of being rejected. February 2026 has 28 days,
        // so day 30 is two days further, 2 March; month 13 in the next row becomes January 2027.
        QTest::newRow("overflowing day") << "2026-2-30" << std::optional(local(2026, 3, 2));
        QTest::newRow("overflowing month") << "2026-13-01" << std::optional(local(2027, 1, 1));
        // The parser does not recognise the calendar: 1405 is taken as a Gregorian year, centuries
        // ago. resolveCountdownTarget() is the one that deals with such a result.
        QTest::newRow("solar date") << "1405/10/09" << std::optional(local(1405, 10, 9));
        // Persian digits are not converted here and the text counts as unreadable, like blanks and
        // words.
        QTest::newRow("persian digits") << QStringLiteral("۱۴۰۵/۱۰/۰۹") << std::optional<QDateTime>();
        QTest::newRow("blank") << "   " << std::optional<QDateTime>();
        QTest::newRow("words") << "next week" << std::optional<QDateTime>();
    }
    void expiryParser()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, expected);
        const std::optional<QDateTime> parsed = parseExpireDate(text);
        // QCOMPARE leaves the test when the two differ, so below this line parsed holds a value
        // whenever expected does.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
    }

    void countdownTarget()
    {
        const QDateTime now = local(2026, 1, 1, 12);
        // Not a subscriber: none, even with a future expiry.
        QVERIFY(!resolveCountdownTarget(QStringLiteral("2026/02/01"), 10, false, now));
        // A readable future date wins over the day count: the target is midnight on 1 February,
        // not ten days from now.
        QCOMPARE(*resolveCountdownTarget(QStringLiteral("2026/02/01"), 10, true, now), local(2026, 2, 1));
        // A solar date reads as centuries back: the day count decides; Persian digits likewise.
        QCOMPARE(*resolveCountdownTarget(QStringLiteral("1405/10/09"), 3, true, now), now.addDays(3));
        QCOMPARE(*resolveCountdownTarget(QStringLiteral("۱۴۰۵/۱۰/۰۹"), 3, true, now), now.addDays(3));
        // With no usable date and a count of zero there is nothing to count down to, so the result
        // is empty and not the current time.
        QVERIFY(!resolveCountdownTarget(QStringLiteral("1405/10/09"), 0, true, now));
        QVERIFY(!resolveCountdownTarget(std::nullopt, 0, true, now));
    }

    void countdownCells_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<CountdownData>("expected");
        // The fields are days, hours, minutes, seconds and the total in seconds. The cast comes
        // before the multiplication because 120 days are 10,368,000,000 ms, more than a 32-bit int
        // can hold.
        QTest::newRow("120 days") << qint64(120) * 86400000 << CountdownData{120, 0, 0, 0, 120 * 86400};
        QTest::newRow("5 hours 3 s") << qint64(5 * 3600 + 3) * 1000 << CountdownData{0, 5, 0, 3, 5 * 3600 + 3};
        // 2 days and 7 hours are 55 hours, with 9 minutes 3,309 minutes, with 59 seconds 198,599
        // seconds. The extra 500 ms are dropped, not rounded up.
        QTest::newRow("mixed") << qint64(((2 * 24 + 7) * 60 + 9) * 60 + 59) * 1000 + 500
                               << CountdownData{2, 7, 9, 59, ((2 * 24 + 7) * 60 + 9) * 60 + 59};
        QTest::newRow("under a second") << qint64(999) << CountdownData{};
        // A target already passed gives all zeros, never negative cells, the same as one less than
        // a second away.
        QTest::newRow("past") << qint64(-5000) << CountdownData{};
    }
    void countdownCells()
    {
        QFETCH(qint64, msecs);
        QFETCH(CountdownData, expected);
        const QDateTime now = local(2026, 1, 1);
        QCOMPARE(CountdownData::fromTarget(now.addMSecs(msecs), now), expected);
    }

    void notices()
    {
        // Seven notices go in and three come out. The first three are hidden because their value
        // mentions TV, in English or Persian. The next three are shown, and the last one is left
        // out because three is the limit.
        const QList<PanelNotificationItem> all{
            notice(QStringLiteral("اطلاعیه"), QStringLiteral("Smart TV app is out")),
            notice(std::nullopt, QStringLiteral("نسخه تلویزیون")),
            notice(QStringLiteral("x"), QStringLiteral("watch on your laptv")),
            notice(QStringLiteral("برچسب"), QStringLiteral("  مقدار اول  ")),
            notice(QStringLiteral("فقط برچسب"), std::nullopt),
            notice(QStringLiteral("tv label"), QStringLiteral("value wins")),
            notice(QStringLiteral("چهارم"), std::nullopt),
        };
        const QList<PanelNotificationItem> shown = visibleNotifications(all);
        QCOMPARE(shown.size(), 3);
        // The value is used first, with its outer blanks removed; the label is shown only when
        // there is no value, as in the next line.
        QCOMPARE(noticeText(shown[0]), QStringLiteral("مقدار اول"));
        QCOMPARE(noticeText(shown[1]), QStringLiteral("فقط برچسب"));
        QCOMPARE(noticeText(shown[2]), QStringLiteral("value wins"));
    }

    void menuLabels_data()
    {
        QTest::addColumn<QList<PanelMenuItem>>("entries");
        QTest::addColumn<QString>("label");
        const QStringList aliases{QStringLiteral("play_settings"), QStringLiteral("playset")};
        // Keys are normalised before comparing: outer blanks go, case is ignored and a hyphen
        // counts as an underscore, so " Play-Settings " equals play_settings. The next row shows
        // that an inner blank counts as an underscore too.
        QTest::newRow("key in other case, hyphen, blanks")
            << QList<PanelMenuItem>{entry(QStringLiteral(" Play-Settings "), QStringLiteral("پخش"))} << "پخش";
        QTest::newRow("key with a blank")
            << QList<PanelMenuItem>{entry(QStringLiteral("play settings"), "پخش")} << "پخش";
        // A key must equal an alias as a whole; containing one is not enough. Labels are looser,
        // as the "by label" row shows, where "Playset" is found inside a sentence.
        QTest::newRow("key only containing an alias")
            << QList<PanelMenuItem>{entry(QStringLiteral("my_play_settings_x"), QStringLiteral("پخش"))} << "fallback";
        QTest::newRow("by screen") << QList<PanelMenuItem>{entry("k", "با صفحه", QStringLiteral("PlaySet"))}
                                   << "با صفحه";
        QTest::newRow("by label") << QList<PanelMenuItem>{entry("k", QStringLiteral("open Playset now"))}
                                  << "open Playset now";
        // The order of the entries decides, not that of the aliases: the playset entry comes first
        // in the menu, although play_settings is the first alias.
        QTest::newRow("first match wins")
            << QList<PanelMenuItem>{entry("other", "x"), entry("playset", "اول"), entry("play_settings", "دوم")}
            << "اول";
        QTest::newRow("none") << QList<PanelMenuItem>{entry("support", "تیکت")} << "fallback";
    }
    void menuLabels()
    {
        QFETCH(QList<PanelMenuItem>, entries);
        QFETCH(QString, label);
        QCOMPARE(resolveMenuLabel(entries, {QStringLiteral("play_settings"), QStringLiteral("playset")},
                                  QStringLiteral("fallback")),
                 label);
    }

    void defaultMenuReadsInOrder()
    {
        const QList<PanelMenuItem> menu = DesktopApiService::defaultPanelMenuItems(true);
        const QStringList labels{
            resolveMenuLabel(menu, {"buy_subscription", "purchase", "renew"}, QStringLiteral("تمدید اشتراک")),
            resolveMenuLabel(menu, {"purchase_history", "payment_history", "orders"}, QStringLiteral("سوابق خرید")),
            resolveMenuLabel(menu, {"support", "ticket", "tickets"}, QStringLiteral("تیکت\u200Cها")),
            resolveMenuLabel(menu, {"watchlist", "favorites", "bookmark"}, QStringLiteral("لیست تماشا")),
        };
        QCOMPARE(labels[0], QStringLiteral("تمدید اشتراک"));
        QCOMPARE(labels[1], QStringLiteral("سوابق خرید"));
        QCOMPARE(labels[2], QStringLiteral("تیکت ها"));
        QCOMPARE(labels[3], QStringLiteral("لیست تماشا"));
    }

    void socialLinks()
    {
        const QString fallback = QStringLiteral("https://t.me/tarvio");
        const QStringList aliases{QStringLiteral("telegram"), QStringLiteral("tg")};
        // A key that merely contains the alias matches; its address wins.
        SocialLink link = resolveSocialLink({entry(QStringLiteral("social_telegram_channel"), "کانال", std::nullopt,
                                                   QStringLiteral(" https://t.me/x "))},
                                            aliases, "fb", fallback, "icon");
        QCOMPARE(link, (SocialLink{"کانال", "https://t.me/x", "icon"}));
        // A label-only match without an address opens the fallback under its own title.
        link = resolveSocialLink({entry("k", QStringLiteral("Telegram ما"))}, aliases, "fb", fallback, "icon");
        QCOMPARE(link, (SocialLink{"Telegram ما", fallback, "icon"}));
        // The first of two matches wins; nothing matching gives the fallbacks.
        link = resolveSocialLink({entry("tg1", "اول", std::nullopt, QStringLiteral("https://a")),
                                  entry("tg2", "دوم", std::nullopt, QStringLiteral("https://b"))},
                                 aliases, "fb", fallback, "icon");
        QCOMPARE(link.url, QStringLiteral("https://a"));
        // "instagram" contains neither "telegram" nor "tg", so title and address both come from
        // the fallbacks.
        QCOMPARE(resolveSocialLink({entry("instagram", "i")}, aliases, "fb", fallback, "icon"),
                 (SocialLink{"fb", fallback, "icon"}));
    }

    void headerNames()
    {
        UserPanelOverview o;
        // Without an overview the name is built from the user id, so the header is not left empty.
        QCOMPARE(displayName(std::nullopt, 42), QStringLiteral("کاربر #42"));
        o.userName = QStringLiteral(" demo ");
        QCOMPARE(displayName(o, 42), QStringLiteral("demo"));
        // The user name serves as the identity line only while there is no e-mail, and gets an @
        // in front. Once the e-mail is set below, it takes over, just as the display name takes
        // over from the user name.
        QCOMPARE(identityLine(o), std::optional<QString>(QStringLiteral("@demo")));
        o.displayName = QStringLiteral("  سارا  ");
        o.email = QStringLiteral(" a@b.c ");
        QCOMPARE(displayName(o, 42), QStringLiteral("سارا"));
        QCOMPARE(identityLine(o), std::optional<QString>(QStringLiteral("a@b.c")));
        // The letter is upper-cased where the script has cases and taken after trimming. An empty
        // name still gives a letter, ک.
        QCOMPARE(avatarLetter(QStringLiteral("demo")), QStringLiteral("D"));
        QCOMPARE(avatarLetter(QStringLiteral(" سارا")), QStringLiteral("س"));
        QCOMPARE(avatarLetter(QString()), QStringLiteral("ک"));
        QCOMPARE(identityLine(UserPanelOverview()), std::nullopt);
    }

    // The rule is a rough shape check: after trimming, exactly one @ with something before it, and
    // a later dot that does not directly follow the @. "a@.bco" has a dot but fails on the last
    // point.
    void emailRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "a@b.co" << true;
        QTest::newRow("blanks around") << "  a@b.co  " << true;
        QTest::newRow("two at signs") << "a@b@c.co" << false;
        QTest::newRow("no dot after at") << "a@bco" << false;
        QTest::newRow("nothing before at") << "@b.co" << false;
        QTest::newRow("domain starts with dot") << "a@.bco" << false;
        QTest::newRow("no at") << "ab.co" << false;
    }
    void emailRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(looksLikeEmail(text), ok);
    }
};

// The rules need no window, so a core application is enough. The moc output is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestUserPanelRules)
#include "tst_user_panel_rules.moc"
