#pragma once

#include <QList>
#include <QString>
#include <optional>

// The home feed as the start-up hands it to the home shell, and the title card that every list of
// the application builds when it opens a title page. Plain values: fields in a fixed order, set once
// when built (designated initialisers name them), no behaviour of their own.

// How the home shell draws a rail.
enum class HomeRailLayout {
    row, // an ordinary rail of poster tiles
    updatedSeriesGrid, // wide cards with season and episode badges
};

// The kind of a feed section.
enum class HomeFeedSectionType {
    rail,
    text,
};

// "HomeRailLayout.row", "HomeFeedSectionType.text", … (diagnostics only).
QString enumText(HomeRailLayout layout);
QString enumText(HomeFeedSectionType type);

// A title card. id, title and posterUrl are always set (posterUrl may be empty, never absent).
// Cards built outside the feed key their id "query-", "archive-", "watchlist-" or "related-" and
// the title id, and set only id, title, posterUrl, postId and at most ratingText, genre and
// releaseYear.
struct HomeMediaItem
{
    QString id;
    QString title;
    QString posterUrl;
    std::optional<qint64> postId;
    std::optional<QString> faName;
    std::optional<QString> description;
    std::optional<QString> metaLine;
    std::optional<QString> ratingText;
    std::optional<QString> vote;
    std::optional<QString> genre;
    std::optional<QString> country;
    std::optional<QString> stars;
    std::optional<QString> director;
    std::optional<QString> writer;
    std::optional<QString> durationText;
    std::optional<QString> year;
    std::optional<QString> releaseYear;
    std::optional<QString> seasonLabel;
    std::optional<QString> episodeLabel;
    std::optional<QString> backdropUrl;
};

// A rail of title cards. id is the widget's kind, "-" and its index in the payload ("rail-3"), or
// "fallback-featured"; the home shell tells rails apart by it.
struct HomeRail
{
    QString id;
    QString title;
    HomeRailLayout layout = HomeRailLayout::row;
    QList<HomeMediaItem> items;
    std::optional<QString> archiveParams;
};

// A text notice of the feed (its text may be empty).
struct HomeTextWidget
{
    QString text;
};

// One section of the feed: exactly one of homeRail and textWidget is present, matching type.
struct HomeFeedSection
{
    std::optional<HomeRail> homeRail;
    HomeFeedSectionType type = HomeFeedSectionType::rail;
    std::optional<HomeTextWidget> textWidget;

    static HomeFeedSection rail(HomeRail rail);
    static HomeFeedSection text(HomeTextWidget widget);
};

// What the start-up hands to the home shell.
struct HomeViewData
{
    QString apiBase;
    QList<HomeRail> rails;
    QList<HomeFeedSection> sections;
};
