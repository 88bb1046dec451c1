// The player's time texts and where its ten-second steps land.
#include "features/player/services/player_texts.h"

#include <QtTest>

class TestPlayerTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Minutes and seconds below an hour, hours from one hour on; every part with two digits at
    // least; parts of a second are dropped, never rounded up.
    void formatDuration_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "00:00";
        QTest::newRow("below zero") << qint64(-5000) << "00:00";
        QTest::newRow("0:05.999") << qint64(5999) << "00:05";
        QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000) << "59:59";
        QTest::newRow("59:59.999") << qint64((59 * 60 + 59) * 1000 + 999) << "59:59";
        QTest::newRow("one hour") << qint64(3600 * 1000) << "01:00:00";
        QTest::newRow("1:00:05") << qint64((3600 + 5) * 1000) << "01:00:05";
        QTest::newRow("2:03:04") << qint64((2 * 3600 + 3 * 60 + 4) * 1000) << "02:03:04";
        QTest::newRow("hundred hours") << qint64(100LL * 3600 * 1000) << "100:00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(PlayerTexts::formatDuration(milliseconds), text);
    }

    // A step back never goes before the start, a step forward never past a known end; with no
    // known duration a step forward is not bounded.
    void seekTarget_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("target");
        QTest::newRow("back from 0:05") << 5.0 << -10.0 << 180.0 << 0.0;
        QTest::newRow("back from 0:10") << 10.0 << -10.0 << 180.0 << 0.0;
        QTest::newRow("back in the middle") << 95.5 << -10.0 << 180.0 << 85.5;
        QTest::newRow("forward in the middle") << 95.5 << 10.0 << 180.0 << 105.5;
        QTest::newRow("forward near the end") << 175.0 << 10.0 << 180.0 << 180.0;
        QTest::newRow("forward to the end") << 170.0 << 10.0 << 180.0 << 180.0;
        QTest::newRow("forward, duration unknown") << 175.0 << 10.0 << 0.0 << 185.0;
        QTest::newRow("back, duration unknown") << 3.0 << -10.0 << 0.0 << 0.0;
    }
    void seekTarget()
    {
        QFETCH(double, position);
        QFETCH(double, delta);
        QFETCH(double, duration);
        QFETCH(double, target);
        QCOMPARE(PlayerTexts::seekTarget(position, delta, duration), target);
    }
};

QTEST_GUILESS_MAIN(TestPlayerTexts)
#include "tst_player_texts.moc"
