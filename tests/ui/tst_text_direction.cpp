// Text in its own direction among Persian words, as the screens draw it: a number with its sign
// ("#11", "$10M") keeps the sign where it is written, and a percentage has its sign at the
// number's left, as Persian text sets it, on the title page as on the user panel's gauge.
#include "core/models/catalogue_models.h"
#include "core/services/title/single_models.h"
#include "features/browse/top_chart_desktop_screen_state.h"
#include "features/title/title_display.h"
#include "features/title/title_episodes.h"
#include "features/title/views/single_content_view.h"
#include "ui/rtl.h"
#include "ui/theme/app_theme.h"

#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <QtTest>
#include <memory>

namespace {

// Where each character of a text is drawn, as a right-to-left paragraph draws it in the theme's
// font: the middle of its glyphs, or NaN for a character that draws nothing of its own.
QList<double> drawnCentres(const QString &text)
{
    QTextLayout layout(text, AppTheme::font(16, 500));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<double> out;
    for (int i = 0; i < text.size(); ++i) {
        QRectF box;
        for (const QGlyphRun &run : layout.glyphRuns(i, 1))
            box = box.united(run.boundingRect());
        out.append(box.isEmpty() ? qQNaN() : box.center().x());
    }
    return out;
}

// The x of the first of `what` in the drawn text.
double xOf(const QString &text, const QList<double> &centres, QChar what)
{
    const qsizetype at = text.indexOf(what);
    return at < 0 ? qQNaN() : centres.value(at, qQNaN());
}

QString satisfactionLine()
{
    TitleDisplay::SingleDisplayValues values;
    values.satisfaction = 80;
    values.totalVotes = 120;
    const std::unique_ptr<QWidget> panel(buildSingleInfoPanel(values, {}));
    return panel->findChild<QLabel *>(QStringLiteral("singleSatisfaction"))->text();
}

} // namespace

class TestTextDirection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void percentSignAtTheNumbersLeft_data();
    void percentSignAtTheNumbersLeft();
    void signedNumbersKeepTheirOrder_data();
    void signedNumbersKeepTheirOrder();
};

void TestTextDirection::percentSignAtTheNumbersLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    QTest::newRow("the title page's satisfaction") << satisfactionLine() << "80";
    SingleSeriesEpisode episode;
    episode.percent = 45;
    QTest::newRow("an episode's progress") << TitleEpisodes::progressCaption(episode, false) << "45";
    // The user panel's gauge, as it writes its number.
    QTest::newRow("the panel's gauge") << QStringLiteral("%50") << "50";
}

void TestTextDirection::percentSignAtTheNumbersLeft()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QVERIFY2(text.contains(u'%') && text.contains(digits), qPrintable(text));
    const QList<double> x = drawnCentres(text);
    const double sign = xOf(text, x, u'%');
    const double first = x.value(text.indexOf(digits));
    const double last = x.value(text.indexOf(digits) + digits.size() - 1);
    QVERIFY2(sign < first && first < last,
             qPrintable(
                 QStringLiteral("%1: %2 at %3, digits at %4..%5").arg(text).arg(u'%').arg(sign).arg(first).arg(last)));
}

void TestTextDirection::signedNumbersKeepTheirOrder_data()
{
    QTest::addColumn<QString>("text"); // as the label shows it
    QTest::addColumn<QString>("run"); // the number with its sign, drawn in this order from the left
    TopChartItem gross;
    gross.itemType = QStringLiteral("boxoffice");
    gross.totalGross = QStringLiteral("$10M");
    const std::unique_ptr<QLabel> total(makePlainLabel(*TopChartDesktopScreenState::valueLine(gross).second));
    QTest::newRow("a chart's total gross") << total->text() << "$10M";
    const std::unique_ptr<QLabel> ticket(
        makeTextBlock(QStringLiteral("شماره #11  |  ۱۴۰۳/۰۵/۰۱"), AppTheme::font(12, 500), Qt::white));
    QTest::newRow("a ticket's number") << ticket->text() << "#11";
    std::unique_ptr<QLabel> user(makePlainLabel());
    setPlainText(user.get(), QStringLiteral("کاربر #42"));
    QTest::newRow("the account's name") << user->text() << "#42";
}

void TestTextDirection::signedNumbersKeepTheirOrder()
{
    QFETCH(QString, text);
    QFETCH(QString, run);
    const QList<double> x = drawnCentres(text);
    const qsizetype at = text.indexOf(run);
    QVERIFY2(at >= 0, qPrintable(text));
    // Left to right within the run, and the whole run at the left of the Persian words before it.
    for (int i = 1; i < run.size(); ++i)
        QVERIFY2(x.value(at + i - 1) < x.value(at + i),
                 qPrintable(QStringLiteral("%1: %2 before %3").arg(text).arg(run.at(i - 1)).arg(run.at(i))));
    QVERIFY2(x.value(at + run.size() - 1) < x.value(0), qPrintable(text));
}

QTEST_MAIN(TestTextDirection)
#include "tst_text_direction.moc"
