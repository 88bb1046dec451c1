/*
 * Compares ListScreenParts::startsOver with an expected answer for one table of new inputs. Each
 * row gives a new base and a new session, and the test body holds them against one fixed old pair:
 * the same base as most rows use, and user 42 with token "tok". The rows only make sense against
 * that pair, so a change to it in the body has to be carried into the table.
 */
#include "ui/list_screen_parts.h"

#include <QtTest>

// The session column travels through QVariant, which has to know this type.
Q_DECLARE_METATYPE(std::optional<Session>)

// When a list screen's new inputs start it over: the base and the token as their trimmed texts,
// the user id, an absent session as a value of its own; the expiry never counts.
class TestListScreenParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsOver_data()
    {
        using S = std::optional<Session>;
        const QString base = QStringLiteral("http://api.example");
        // Names and types here must match the QFETCH lines below.
        QTest::addColumn<QString>("newBase");
        QTest::addColumn<S>("newSession");
        QTest::addColumn<bool>("startsOver");
        QTest::newRow("same") << base << S(Session{42, QStringLiteral("tok"), std::nullopt}) << false;
        QTest::newRow("token with blanks around it")
            << base << S(Session{42, QStringLiteral(" tok\n"), std::nullopt}) << false;
        QTest::newRow("base with blanks around it")
            << QStringLiteral("  http://api.example ") << S(Session{42, QStringLiteral("tok"), std::nullopt}) << false;
        QTest::newRow("another expiry") << base << S(Session{42, QStringLiteral("tok"), QStringLiteral("2030")})
                                        << false;
        QTest::newRow("another token") << base << S(Session{42, QStringLiteral("tok2"), std::nullopt}) << true;
        QTest::newRow("another user") << base << S(Session{43, QStringLiteral("tok"), std::nullopt}) << true;
        QTest::newRow("another base") << QStringLiteral("http://other.example")
                                      << S(Session{42, QStringLiteral("tok"), std::nullopt}) << true;
        // An empty optional against the old session of user 42.
        QTest::newRow("signed out") << base << S() << true;
    }
    void startsOver()
    {
        QFETCH(QString, newBase);
        QFETCH(std::optional<Session>, newSession);
        QFETCH(bool, startsOver);
        const std::optional<Session> old = Session{42, QStringLiteral("tok"), std::nullopt};
        QCOMPARE(ListScreenParts::startsOver(QStringLiteral("http://api.example"), old, newBase, newSession),
                 startsOver);
    }
};

QTEST_GUILESS_MAIN(TestListScreenParts)
#include "tst_list_screen_parts.moc"
