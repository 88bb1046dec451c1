#pragma once

#include <QList>
#include <QString>
#include <optional>

// One title found by an archive query or held in a list.
struct QueryMediaItem
{
    // At least 1.
    qint64 postId = 0;
    // Never empty ("بدون عنوان" when the entry names none).
    QString title;
    // "سال: 2010   IMDB: 7.5" or one half of it; the screens read the year and rating back out.
    std::optional<QString> subtitle;
    std::optional<QString> imageUrl;

    friend bool operator==(const QueryMediaItem &, const QueryMediaItem &) = default;
};

// One value of a filter vocabulary.
struct TaxonomyOption
{
    // What the archive sends as its filter: the slug, else the term id.
    std::optional<QString> slug;
    std::optional<QString> name;

    friend bool operator==(const TaxonomyOption &, const TaxonomyOption &) = default;
};

// One filter vocabulary; an empty title comes with at least one option.
struct TaxonomySection
{
    QString title;
    QList<TaxonomyOption> options;
};

// The archive's filter vocabularies.
struct TaxonomyData
{
    std::optional<TaxonomySection> category;
    std::optional<TaxonomySection> genre;
    std::optional<TaxonomySection> seriesGenre;
    std::optional<TaxonomySection> country;
    std::optional<TaxonomySection> language;
};

// The outcome of a watchlist toggle.
struct WatchlistToggleResult
{
    bool ok = false;
    // Whether the title is in the watchlist now.
    bool inWatchlist = false;
    std::optional<QString> message;
};

// One entry of the watch history.
struct HistoryMediaItem
{
    // The entry's own id (what removeFromHistory sends); the title id when it has none.
    qint64 objectId = 0;
    // At least 1.
    qint64 postId = 0;
    // Never empty.
    QString title;
    // 0 to 100.
    int progressPercent = 0;
    // Never empty.
    QString imageUrl;

    friend bool operator==(const HistoryMediaItem &, const HistoryMediaItem &) = default;
};

// The kind of a user's list; "movies" or "series" on the wire.
enum class UserManagedListType {
    movies,
    series,
};

// "movies" or "series".
inline QString wireName(UserManagedListType type)
{
    return type == UserManagedListType::series ? QStringLiteral("series") : QStringLiteral("movies");
}

// The diagnostic form, "UserManagedListType.movies".
inline QString debugName(UserManagedListType type)
{
    return QStringLiteral("UserManagedListType.") + wireName(type);
}

// One of the user's own lists.
struct UserManagedList
{
    // At least 1.
    qint64 listId = 0;
    // Never empty ("لیست #" and the id when the reply names none).
    QString title;
    QString description;
    UserManagedListType type = UserManagedListType::movies;
    // 0 to 999,999.
    int itemCount = 0;

    friend bool operator==(const UserManagedList &, const UserManagedList &) = default;
};

// A preview entry of a list; it only counts towards the item count when the reply gives none.
struct UserManagedListPreviewItem
{ };
