#pragma once

#include <QString>
#include <optional>

// Which chip section the archive shows after a launch.
enum class ArchiveSeedSection { category, genre, genreSeries, country, language };

// How an opener hands the archive a pre-filtered start. Every field but clearFilters may be absent.
struct ArchiveLaunchSeed
{
    bool clearFilters = false;
    std::optional<qint64> listId;
    std::optional<QString> categorySlug;
    std::optional<QString> postType;
    std::optional<QString> rawParamsJson;
    std::optional<QString> str;
    std::optional<QString> actor;
    std::optional<QString> director;
    std::optional<QString> writer;
    std::optional<QString> genre;
    std::optional<QString> genreSeries;
    std::optional<QString> country;
    std::optional<QString> language;
    std::optional<QString> minYear;
    std::optional<QString> maxYear;
    std::optional<ArchiveSeedSection> section;

    // The constant seed that opens the archive unfiltered.
    static ArchiveLaunchSeed cleared()
    {
        ArchiveLaunchSeed s;
        s.clearFilters = true;
        return s;
    }

    // The seed of a live search's text: the trimmed text of two characters or more, with the
    // archive's filters cleared; none for a shorter text.
    static std::optional<ArchiveLaunchSeed> forSearch(const QString &query)
    {
        const QString q = query.trimmed();
        if (q.size() < 2)
            return std::nullopt;
        ArchiveLaunchSeed s;
        s.clearFilters = true;
        s.str = q;
        return s;
    }

    friend bool operator==(const ArchiveLaunchSeed &, const ArchiveLaunchSeed &) = default;
};
