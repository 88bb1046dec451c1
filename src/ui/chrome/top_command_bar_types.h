#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The places and choices through which the user moves: the sections the home shell hosts, and
// what the top command bar and its category menu report to their owner.

// The fourteen sections of the home shell; callbacks carry a section as its plain integer index.
enum class HomeShellSection : int {
    home = 0,
    archive = 1,
    artists = 2,
    history = 3,
    watchlist = 4,
    lists = 5,
    downloads = 6,
    boxOffice = 7,
    top250Movies = 8,
    top250Series = 9,
    faq = 10,
    purchase = 11,
    playSettings = 12,
    userPanel = 13,
};

inline constexpr int kHomeShellSectionCount = 14;

inline constexpr int sectionIndex(HomeShellSection section)
{
    return static_cast<int>(section);
}

// The section of an index, or false when the index names none.
inline constexpr bool sectionFromIndex(int index, HomeShellSection *out)
{
    if (index < 0 || index >= kHomeShellSectionCount)
        return false;
    if (out)
        *out = static_cast<HomeShellSection>(index);
    return true;
}

// The chart and help shortcuts of the category menu's footer.
enum class TopCommandMenuAction : int {
    boxOffice,
    top250Movies,
    top250Series,
    faq,
};

// The five tabs of the category menu.
enum class TopCommandArchiveSection : int {
    categories,
    movieArchive,
    seriesArchive,
    countries,
    languages,
};

// One entry of the category menu: its tab, what it shows, and what the archive is filtered by
// (the category slug for categories; the genre, country or language name, equal to label, for
// the other tabs).
struct TopCommandArchiveSelection
{
    TopCommandArchiveSection section = TopCommandArchiveSection::categories;
    QString label;
    QString value;

    friend bool operator==(const TopCommandArchiveSelection &, const TopCommandArchiveSelection &) = default;
};

using TopCommandArchiveSelections = QList<TopCommandArchiveSelection>;

Q_DECLARE_METATYPE(TopCommandArchiveSelection)
