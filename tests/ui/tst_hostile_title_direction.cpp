// Direction controls in server texts end with the text: a title that overrides the direction of
// what follows it (U+202E), leaves an isolate open or closes one it never opened, shown on the
// hero, the feed's cards, the title page and the player's bar, does not turn the text of ours
// after it on the same line around.
#include "features/player/services/player_texts.h"
#include "features/player/views/player_chrome.h"
#include "ui/elided_text.h"
#include "features/title/title_display.h"
#include "features/title/title_episodes.h"
#include "features/title/views/single_content_view.h"
#include "ui/cards/poster_tile.h"
#include "ui/cards/top_hero_slider_parts.h"
#include "ui/theme/app_theme.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <QtTest>
#include <memory>

namespace {

enum class View {
    heroTitle,
    feedCard,
    heroVotes,
    titlePageTitle,
    titlePageVotes,
    titlePageRuntime,
    episodeLine,
    playerEpisodeLine,
};

// The horizontal extent of what the characters [from, from + length) of the line draw.
QRectF drawnExtent(const QTextLayout &layout, int from, int length)
{
    QRectF box;
    for (const QGlyphRun &run : layout.glyphRuns(from, length))
        box = box.united(run.boundingRect());
    return box;
}

// The text of the title page's panel that holds `tail`, with the hostile text in the field the
// row names.
QString titlePageText(View view, const QString &hostile, const QString &tail)
{
    HomeMediaItem card;
    card.title = QStringLiteral("Card");
    card.ratingText = QStringLiteral("7.5/10");
    card.releaseYear = QStringLiteral("2013");
    card.vote = QStringLiteral("1200");
    card.durationText = QStringLiteral("120");
    if (view == View::titlePageTitle)
        card.title = hostile;
    else if (view == View::titlePageVotes)
        card.vote = hostile;
    else
        card.durationText = hostile;
    const TitleDisplay::SingleDisplayValues values = TitleDisplay::displayValues(nullptr, card, {});
    const std::unique_ptr<QWidget> panel(buildSingleInfoPanel(values, {}));
    if (view == View::titlePageTitle)
        return panel->findChild<QLabel *>(QStringLiteral("singleTitle"))->text();
    const auto holds = [&](const QString &text) { return text.contains(tail) && text.contains(hostile.left(4)); };
    for (QLabel *label : panel->findChildren<QLabel *>())
        if (holds(label->text()))
            return label->text();
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
        if (holds(button->text()))
            return button->text();
    return QString();
}

// The line the view draws with the hostile text in it.
QString shownLine(View view, const QString &hostile, const QString &tail)
{
    HomeMediaItem item;
    item.id = QStringLiteral("t-1");
    item.title = hostile;
    item.releaseYear = QStringLiteral("2013");
    switch (view) {
    case View::heroTitle: {
        HeroSliderParts::InfoBody body;
        body.setItem(item);
        return body.findChild<QWidget *>(QStringLiteral("heroTitle"))->accessibleName();
    }
    case View::feedCard:
        return PosterTile::titleWithRelease(item);
    case View::heroVotes: {
        item.title = QStringLiteral("Card");
        item.vote = hostile;
        HeroSliderParts::InfoBody body;
        body.setItem(item);
        const QWidget *pills = body.findChild<QWidget *>(QStringLiteral("heroPills"));
        return pills->isHidden() ? QString() : pills->accessibleName().section(QLatin1Char('\n'), 0, 0);
    }
    case View::titlePageTitle:
    case View::titlePageVotes:
    case View::titlePageRuntime:
        return titlePageText(view, hostile, tail);
    case View::episodeLine: {
        SingleSeriesEpisode episode;
        episode.season = 1;
        episode.episode = 4;
        episode.seasonTitle = hostile;
        return TitleEpisodes::episodeLine(episode);
    }
    case View::playerEpisodeLine: {
        SinglePlayerParams params;
        params.title = QStringLiteral("Show");
        params.postType = QStringLiteral("series");
        params.season = 1;
        params.part = 2;
        params.seasonTitle = hostile;
        params.episodeTitle = QStringLiteral("آغاز");
        PlayerChrome::TopBar bar(nullptr);
        bar.setTexts(PlayerTexts::playerTitleText(params), PlayerTexts::playerEpisodeMetaLine(params));
        bar.show();
        const auto *line = bar.findChild<ElidedText *>(QStringLiteral("playerEpisodeLine"));
        return line && line->isVisible() ? line->text() : QString();
    }
    }
    return QString();
}

} // namespace

class TestHostileTitleDirection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void textAfterTheTitleKeepsItsDirection_data();
    void textAfterTheTitleKeepsItsDirection();
};

void TestHostileTitleDirection::textAfterTheTitleKeepsItsDirection_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("tail"); // our text after the hostile one, on the same line
    const struct
    {
        const char *name;
        QString text;
    } hostiles[] = {
        {"override left open", QStringLiteral("فیلم \u202Egnp.exe")},
        {"override and an isolate left open", QStringLiteral("Film \u202Egnp.exe \u2067")},
        {"an isolate closed that it never opened", QStringLiteral("فیلم \u2069\u202Egnp.exe")},
    };
    const struct
    {
        const char *name;
        View view;
        QString tail;
    } views[] = {
        {"hero title", View::heroTitle, QStringLiteral("2013")},
        {"feed card", View::feedCard, QStringLiteral("2013")},
        {"hero votes", View::heroVotes, QStringLiteral("رای")},
        {"title page title", View::titlePageTitle, QStringLiteral("2013")},
        {"title page votes", View::titlePageVotes, QStringLiteral("رای")},
        {"title page running time", View::titlePageRuntime, QStringLiteral("دقیقه")},
        {"episode line", View::episodeLine, QStringLiteral("قسمت")},
        {"player episode line", View::playerEpisodeLine, QStringLiteral("قسمت")},
    };
    for (const auto &v : views)
        for (const auto &h : hostiles)
            QTest::addRow("%s, %s", v.name, h.name) << int(v.view) << h.text << v.tail;
}

void TestHostileTitleDirection::textAfterTheTitleKeepsItsDirection()
{
    QFETCH(int, view);
    QFETCH(QString, hostile);
    QFETCH(QString, tail);
    const QString line = shownLine(View(view), hostile, tail);
    const qsizetype start = line.indexOf(hostile.left(4));
    const qsizetype at = line.lastIndexOf(tail);
    QVERIFY2(start >= 0 && at > start, qPrintable(line));
    const bool tailRightToLeft = tail.isRightToLeft();

    // Whatever the paragraph's direction: our text after the title stands beyond the whole title
    // (to its right in a left-to-right line, to its left in a right-to-left one) and reads in its
    // own direction.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QTextLayout layout(line, AppTheme::font(16, 500));
        QTextOption option;
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QString where = (direction == Qt::LeftToRight ? u"left to right: " : u"right to left: ") + line;
        const QRectF title = drawnExtent(layout, int(start), int(at - start));
        const QRectF after = drawnExtent(layout, int(at), int(tail.size()));
        QVERIFY2(!title.isEmpty() && !after.isEmpty(), qPrintable(where));
        if (direction == Qt::LeftToRight)
            QVERIFY2(after.left() >= title.right() - 0.5, qPrintable(where));
        else
            QVERIFY2(after.right() <= title.left() + 0.5, qPrintable(where));
        for (qsizetype i = at; i + 1 < at + tail.size(); ++i) {
            const qreal x = drawnExtent(layout, int(i), 1).center().x();
            const qreal next = drawnExtent(layout, int(i + 1), 1).center().x();
            QVERIFY2(tailRightToLeft ? next < x : next > x, qPrintable(where + u" at " + QString::number(i - at)));
        }
    }
}

QTEST_MAIN(TestHostileTitleDirection)
#include "tst_hostile_title_direction.moc"
