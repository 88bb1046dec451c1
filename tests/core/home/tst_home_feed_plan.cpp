/*
 * Checks how the home feed is laid out: which rail becomes the hero, what is left below it, and
 * which archive filters a rail's "see all" opens with. The layout tests build a HomeViewData from
 * small made-up rails, pass it to HomeFeedPlan::build and compare the ids left in order. The seed
 * test gives HomeFeedRules::seedForRail one rail with a title, an id and perhaps parameters, and
 * checks which of them decides.
 */
#include "features/home/home_feed_plan.h"

#include <QtTest>

namespace {

// Builds a rail whose card ids come from its own id: rail("r1", 2) holds "r1-0" and "r1-1". A
// count of 0 gives a rail without cards.
HomeRail rail(const QString &id, int items, const QString &title = QString())
{
    HomeRail r;
    r.id = id;
    r.title = title;
    for (int i = 0; i < items; ++i) {
        HomeMediaItem item;
        item.id = QStringLiteral("%1-%2").arg(id).arg(i);
        item.title = QStringLiteral("t");
        r.items.append(item);
    }
    return r;
}

// A text section has no id and is shown as "text". Any other section must hold a rail, as its
// value is read without a check.
QStringList sectionIds(const HomeFeedPlan &plan)
{
    QStringList ids;
    for (const auto &s : plan.sections)
        ids << (s.type == HomeFeedSectionType::text ? QStringLiteral("text") : s.homeRail->id);
    return ids;
}

} // namespace

class TestHomeFeedPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heroAndSections_data();
    void heroAndSections();
    void heroShowsAtMostTwelve();
    void textOnlyFeed();
    void seeAllSeeds_data();
    void seeAllSeeds();
};

void TestHomeFeedPlan::heroAndSections_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("hero");
    QTest::addColumn<int>("heroItems");
    QTest::addColumn<QStringList>("below");
    QTest::addColumn<bool>("empty");
    // r1 is the first rail with at least three cards, so it wins over r0 with 2 and also over the
    // larger r2. It leaves the list, and the others keep their order.
    QTest::newRow("first with three or more") << QList<int>{2, 5, 7} << "r1" << 5 << QStringList{"r0", "r2"} << false;
    QTest::newRow("all small: the first") << QList<int>{2, 1} << "r0" << 2 << QStringList{"r1"} << false;
    // With no rail of three cards the first one is taken even when it has none, so the hero is
    // empty while the plan is not.
    QTest::newRow("empty first, none big") << QList<int>{0, 2} << "r0" << 0 << QStringList{"r1"} << false;
    // Without any rail a placeholder with its own id stands in as the hero, and the plan counts as
    // empty.
    QTest::newRow("no rails") << QList<int>{} << "empty-slider" << 0 << QStringList{} << true;
}

void TestHomeFeedPlan::heroAndSections()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, hero);
    QFETCH(int, heroItems);
    QFETCH(QStringList, below);
    QFETCH(bool, empty);
    HomeViewData data;
    for (int i = 0; i < sizes.size(); ++i)
        data.rails.append(rail(QStringLiteral("r%1").arg(i), sizes[i]));
    const HomeFeedPlan plan = HomeFeedPlan::build(data); // sections empty: the rails stand in
    QCOMPARE(plan.heroRail.id, hero);
    QCOMPARE(plan.heroItems.size(), heroItems);
    QCOMPARE(sectionIds(plan), below);
    QCOMPARE(plan.empty, empty);
}

void TestHomeFeedPlan::heroShowsAtMostTwelve()
{
    HomeViewData data;
    data.rails = {rail("hero", 30), rail("other", 30)};
    // The text stands between the rails, so taking the hero out must leave it in front of the
    // second rail.
    data.sections = {HomeFeedSection::rail(data.rails[0]), HomeFeedSection::text({QStringLiteral("n")}),
                     HomeFeedSection::rail(data.rails[1])};
    const HomeFeedPlan plan = HomeFeedPlan::build(data);
    QCOMPARE(plan.heroItems.size(), 12);
    QCOMPARE(sectionIds(plan), (QStringList{"text", "other"}));
    // The limit of twelve is the hero's alone: the rail below keeps its 30 cards.
    QCOMPARE(plan.sections[1].homeRail->items.size(), 30);
}

void TestHomeFeedPlan::textOnlyFeed()
{
    HomeViewData data;
    data.sections = {HomeFeedSection::text({QStringLiteral("a")}), HomeFeedSection::text({QStringLiteral("b")})};
    const HomeFeedPlan plan = HomeFeedPlan::build(data);
    QVERIFY(plan.heroItems.isEmpty());
    // Having no hero does not make a feed empty; two texts are enough to show.
    QVERIFY(!plan.empty);
    QCOMPARE(plan.sections.size(), 2);
}

void TestHomeFeedPlan::seeAllSeeds_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("slug");
    // The title alone would lead to Korean series, but the rail's own parameters decide. They are
    // passed on trimmed, and no slug is set.
    QTest::newRow("parameters win") << "سریال کره ای"
                                    << "rail-1"
                                    << R"( {"genre":"drama"} )"
                                    << R"({"genre":"drama"})"
                                    << "";
    // The title is spelt with the Arabic kaf (U+0643) in place of the Persian one and must match
    // all the same.
    QTest::newRow("arabic kaf series") << QString::fromUtf16(u"سریال \u0643ره ای") << "rail-1"
                                       << ""
                                       << ""
                                       << "korean_series";
    // This title holds both the word for film and the one for series; film decides, giving
    // korean_movies.
    QTest::newRow("arabic kaf film") << QString::fromUtf16(u"فیلم سریالی \u0643ره ای") << "rail-1"
                                     << ""
                                     << ""
                                     << "korean_movies";
    // The title says nothing, so the id is looked at, whatever its case: "Top-Series-2" gives
    // series.
    QTest::newRow("id says series") << "تازه ها"
                                    << "Top-Series-2"
                                    << ""
                                    << ""
                                    << "series";
    QTest::newRow("nothing matches") << "تازه ها"
                                     << "rail-2"
                                     << ""
                                     << ""
                                     << "";
    // The series word decides before the animation word.
    QTest::newRow("series animation") << "سریال انیمیشن"
                                      << "rail-3"
                                      << ""
                                      << ""
                                      << "series";
    QTest::newRow("film turkish") << "فیلم ترکی"
                                  << "rail-3"
                                  << ""
                                  << ""
                                  << "post";
    // The word for suggested wins over film and dubbed, which stand in the same title.
    QTest::newRow("suggested first") << "فیلم های پیشنهادی دوبله"
                                     << "rail-4"
                                     << ""
                                     << ""
                                     << "suggestions";
    // The zero-width non-joiner ends a word as a space would, so the word for anime is still
    // found.
    QTest::newRow("joiner as space") << QString::fromUtf16(u"انیمه\u200Cها") << "rail-5"
                                     << ""
                                     << ""
                                     << "anime";
}

void TestHomeFeedPlan::seeAllSeeds()
{
    QFETCH(QString, title);
    QFETCH(QString, id);
    QFETCH(QString, params);
    QFETCH(QString, raw);
    QFETCH(QString, slug);
    HomeRail r = rail(id, 1, title);
    // The parameters stay unset for an empty column, so those rows test a rail without parameters
    // and not one with empty ones.
    if (!params.isEmpty())
        r.archiveParams = params;
    const ArchiveLaunchSeed seed = HomeFeedRules::seedForRail(r);
    QVERIFY(seed.clearFilters);
    // An empty expected text stands for "no value" here, as value_or turns an absent value into an
    // empty one.
    QCOMPARE(seed.rawParamsJson.value_or(QString()), raw);
    QCOMPARE(seed.categorySlug.value_or(QString()), slug);
    // The category section is set whenever there are no raw parameters, even if no slug was found
    // as in "nothing matches"; with raw parameters no section is named.
    if (raw.isEmpty())
        QCOMPARE(seed.section, std::optional(ArchiveSeedSection::category));
    else
        QVERIFY(!seed.section);
}

QTEST_GUILESS_MAIN(TestHomeFeedPlan)
#include "tst_home_feed_plan.moc"
