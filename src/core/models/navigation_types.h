#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The places and choices through which the user moves: the sections the home shell hosts, and
// what the top command bar and its category menu report to their owner.

// The fourteen sections of the home shell, in the shell's order (the sidebar lists the first
// seven). Everything that names a section names it by this type.
enum class Section : int {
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

inline constexpr int kSectionCount = 14;

// The sections that show the signed-in user's own data: without a valid session the shell opens
// the sign-in page instead.
inline constexpr bool sectionNeedsSession(Section section)
{
    return section == Section::history || section == Section::watchlist || section == Section::playSettings
        || section == Section::userPanel;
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

// The category menu's five lists, as the shell has loaded them (empty until the taxonomy loads).
struct ShellMenus
{
    QList<TopCommandArchiveSelection> categoryItems;
    QList<TopCommandArchiveSelection> movieGenreItems;
    QList<TopCommandArchiveSelection> seriesGenreItems;
    QList<TopCommandArchiveSelection> countryItems;
    QList<TopCommandArchiveSelection> languageItems;

    // The list of one tab.
    const QList<TopCommandArchiveSelection> &of(TopCommandArchiveSection section) const
    {
        switch (section) {
        case TopCommandArchiveSection::categories:
            return categoryItems;
        case TopCommandArchiveSection::movieArchive:
            return movieGenreItems;
        case TopCommandArchiveSection::seriesArchive:
            return seriesGenreItems;
        case TopCommandArchiveSection::countries:
            return countryItems;
        case TopCommandArchiveSection::languages:
            return languageItems;
        }
        return categoryItems;
    }
};

Q_DECLARE_METATYPE(TopCommandArchiveSelection)
