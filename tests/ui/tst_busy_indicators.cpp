/*
 * Builds one busy indicator per data row and checks the duration of its looping animation against
 * Motion's duration scale. A row gives a kind, a scale and the expected duration; the test sets
 * the scale, then builds and shows the widget, and looks at the running animations beneath it. It
 * does so twice, with a hide and a show between. The scale is global state, so it is put back
 * after each row.
 */
#include "features/downloads/views/download_task_card.h"
#include "features/player/views/player_chrome.h"
#include "ui/motion.h"
#include "ui/panel/panel_content.h"
#include "ui/spinner.h"

#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

// The busy indicators turn on Motion: their round follows the global duration scale (none runs at
// a scale of 0, as a test runs them), and they stop while hidden.
class TestBusyIndicators : public QObject
{
    Q_OBJECT

    static QWidget *make(const QString &kind)
    {
        if (kind == u"spinner")
            return new Spinner(36);
        if (kind == u"panel spinner")
            return panelSpinner(34);
        if (kind == u"player spinner")
            return PlayerChrome::loadingSpinner(nullptr);
        // The download bar has no test of its own: a kind that matches none of the names above
        // ends up here too.
        return new DownloadProgressBar; // indeterminate until it is given a progress
    }

    // The animations under the widget that are running now.
    static QList<QVariantAnimation *> running(QWidget *w)
    {
        QList<QVariantAnimation *> out;
        // The search is recursive, so an animation owned by a nested child counts as well.
        for (QVariantAnimation *a : w->findChildren<QVariantAnimation *>())
            if (a->state() == QAbstractAnimation::Running)
                out << a;
        return out;
    }

private Q_SLOTS:
    // Runs after a failed row too, where a reset at the end of the test would be skipped by the
    // early return of QVERIFY.
    void cleanup() { Motion::setDurationScale(1.0); }

    void roundFollowsTheScaleAndStopsWhileHidden_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("round"); // ms; 0: nothing runs
        for (const auto &[kind, period] : {std::pair{"spinner", 900}, std::pair{"panel spinner", 900},
                                           std::pair{"player spinner", 900}, std::pair{"download bar", 1400}}) {
            QTest::addRow("%s, full scale", kind) << QString::fromLatin1(kind) << 1.0 << period;
            // Gives 450 for the spinners and 700 for the bar.
            QTest::addRow("%s, half scale", kind) << QString::fromLatin1(kind) << 0.5 << period / 2;
            QTest::addRow("%s, still", kind) << QString::fromLatin1(kind) << 0.0 << 0;
        }
    }

    void roundFollowsTheScaleAndStopsWhileHidden()
    {
        QFETCH(QString, kind);
        QFETCH(double, scale);
        QFETCH(int, round);
        Motion::setDurationScale(scale);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *indicator = make(kind);
        layout->addWidget(indicator);
        window.resize(200, 120);
        window.show();

        // The second pass shows that the indicator starts again after a hide, and with one
        // animation, not a second beside the first.
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(indicator->isVisible());
            const QList<QVariantAnimation *> turns = running(indicator);
            if (round == 0) {
                QVERIFY(turns.isEmpty());
            } else {
                QCOMPARE(turns.size(), 1);
                QCOMPARE(turns.first()->duration(), round);
                QCOMPARE(turns.first()->loopCount(), -1);
            }
            indicator->hide();
            QVERIFY(running(indicator).isEmpty());
            indicator->show(); // and again after being hidden
        }
    }
};

QTEST_MAIN(TestBusyIndicators)
#include "tst_busy_indicators.moc"
