/*
 * Checks when a session key built from an address and an optional session differs from an earlier
 * one. Each row gives the session before, then the address and session after; the earlier key uses
 * a fixed address, and the inequality of the two keys must match the row's flag. The rows show
 * that user, token and address take part in the key, with blanks around token and address ignored,
 * while the expiry does not.
 */
#include "core/models/session_key.h"

#include <QtTest>

using OptionalSession = std::optional<Session>;
// A test column stores its values by meta-type, so the optional must be declared as one before
// addColumn uses it.
Q_DECLARE_METATYPE(OptionalSession)

// When a signed-in screen starts over: the one rule every such screen's state asks.
class TestSessionKey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsOver_data()
    {
        QTest::addColumn<OptionalSession>("before");
        QTest::addColumn<QString>("base");
        QTest::addColumn<OptionalSession>("after");
        QTest::addColumn<bool>("startsOver");
        const QString base = QStringLiteral("http://api.example");
        const OptionalSession user = Session{42, QStringLiteral("tok"), std::nullopt};
        const OptionalSession none;
        QTest::newRow("same user") << user << base << user << false;
        QTest::newRow("same user, another expiry")
            << user << base << OptionalSession(Session{42, QStringLiteral("tok"), QStringLiteral("2030")}) << false;
        QTest::newRow("same user, blanks around the token")
            << user << base << OptionalSession(Session{42, QStringLiteral(" tok\n"), std::nullopt}) << false;
        QTest::newRow("blanks around the base") << user << QStringLiteral("  http://api.example \n") << user << false;
        QTest::newRow("token refreshed, same user")
            << user << base << OptionalSession(Session{42, QStringLiteral("tok2"), std::nullopt}) << true;
        QTest::newRow("another user") << user << base
                                      << OptionalSession(Session{43, QStringLiteral("tok"), std::nullopt}) << true;
        QTest::newRow("another base") << user << QStringLiteral("http://other.example") << user << true;
        QTest::newRow("signed out") << user << base << none << true;
        QTest::newRow("signed in") << none << base << user << true;
        QTest::newRow("still signed out") << none << base << none << false;
        // An ended session (no token left) is still a session of its own user.
        QTest::newRow("session ended, same user")
            << user << base << OptionalSession(Session{42, QString(), std::nullopt}) << true;
    }
    void startsOver()
    {
        QFETCH(OptionalSession, before);
        QFETCH(QString, base);
        QFETCH(OptionalSession, after);
        QFETCH(bool, startsOver);
        // The address here is fixed, so a row's base changes the later key alone. The padded
        // address in "blanks around the base" must therefore still give an equal key.
        const SessionKey earlier = SessionKey::of(QStringLiteral("http://api.example"), before);
        QCOMPARE(SessionKey::of(base, after) != earlier, startsOver);
    }
};

QTEST_GUILESS_MAIN(TestSessionKey)
#include "tst_session_key.moc"
