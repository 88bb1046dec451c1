/*
 * Turns the home feed into what is shown: one rail becomes the hero, cut to a maximum number of
 * titles, and the rest stays as sections. The rules below it work on a single rail and decide what
 * its see-all opens: the archive parameters the rail carries if it has them, otherwise a category
 * guessed from words in its title. Everything is computed from the arguments, with no state kept
 * between calls.
 */
#include "features/home/home_feed_plan.h"

namespace {

QString persianLetters(QString text)
{
    text.replace(QChar(0x064A), QChar(0x06CC)); // Arabic yeh -> Persian yeh
    text.replace(QChar(0x0643), QChar(0x06A9)); // Arabic kaf -> keheh
    return text;
}

HomeRail emptyHeroRail()
{
    HomeRail rail;
    rail.id = QStringLiteral("empty-slider");
    return rail;
}

} // namespace

HomeFeedPlan HomeFeedPlan::build(const HomeViewData &data)
{
    HomeFeedPlan plan;
    plan.heroRail = emptyHeroRail();
    if (!data.rails.isEmpty()) {
        plan.heroRail = data.rails.first();
        // The first rail with at least three titles wins, and without one the very first rail
        // stays. Rails of 1, 2, 5 and 7 titles give the third; rails of 2 and 1 give the first.
        for (const HomeRail &rail : data.rails) {
            if (rail.items.size() >= 3) {
                plan.heroRail = rail;
                break;
            }
        }
    }
    plan.heroItems = plan.heroRail.items.mid(0, kMaxHeroItems);

    QList<HomeFeedSection> sections = data.sections;
    if (sections.isEmpty()) {
        for (const HomeRail &rail : data.rails)
            sections.append(HomeFeedSection::rail(rail));
    }
    for (const HomeFeedSection &section : sections) {
        if (section.type == HomeFeedSectionType::rail && section.homeRail && section.homeRail->id == plan.heroRail.id)
            continue;
        plan.sections.append(section);
    }
    // A feed of one rail without titles is empty too: that rail becomes the hero and is left out
    // of the sections.
    plan.empty = plan.heroItems.isEmpty() && plan.sections.isEmpty();
    return plan;
}

namespace HomeFeedRules {

QString normalizeRailTitle(const QString &title)
{
    QString t = persianLetters(title);
    t.replace(QChar(0x200C), u' ');
    return t.trimmed();
}

bool isSeriesRail(const HomeRail &rail)
{
    const QString title = persianLetters(rail.title).trimmed();
    if (title.contains(QStringLiteral("فیلم")))
        return false;
    return title.contains(QStringLiteral("سریال")) || rail.id.toLower().contains(QLatin1String("series"));
}

// The first match decides, so the order is part of the rule: a dubbed anime title gives a dubbed
// slug, not "anime". An animation rail of series falls through to "series". The words are in
// Persian letters, so a title not normalized first may miss them.
std::optional<QString> categorySlugForRail(const QString &title, bool isSeries)
{
    const auto has = [&title](const char16_t *word) { return title.contains(QString::fromUtf16(word)); };
    if (has(u"پیشنهادی"))
        return QStringLiteral("suggestions");
    if (has(u"دوبله"))
        return isSeries ? QStringLiteral("dubbed_series") : QStringLiteral("dubbed_movies");
    if (has(u"مستند"))
        return QStringLiteral("documents");
    if (has(u"انیمه"))
        return QStringLiteral("anime");
    if (has(u"انیمیشن") && !isSeries)
        return QStringLiteral("animations");
    if (has(u"کره"))
        return isSeries ? QStringLiteral("korean_series") : QStringLiteral("korean_movies");
    if (has(u"ترکی") && isSeries)
        return QStringLiteral("turkish_series");
    if (has(u"هند") && !isSeries)
        return QStringLiteral("indian_movies");
    if (isSeries)
        return QStringLiteral("series");
    if (has(u"فیلم"))
        return QStringLiteral("post");
    return std::nullopt;
}

ArchiveLaunchSeed seedForRail(const HomeRail &rail)
{
    ArchiveLaunchSeed seed = ArchiveLaunchSeed::cleared();
    const QString params = rail.archiveParams.value_or(QString()).trimmed();
    // Parameters sent with the rail take the place of the guess entirely; no category is set
    // beside them.
    if (!params.isEmpty()) {
        seed.rawParamsJson = params;
        return seed;
    }
    seed.categorySlug = categorySlugForRail(normalizeRailTitle(rail.title), isSeriesRail(rail));
    seed.section = ArchiveSeedSection::category;
    return seed;
}

} // namespace HomeFeedRules
