#pragma once

#include "core/models/archive_launch_seed.h"

#include <QString>
#include <functional>
#include <optional>

// Where the home shell is and how the user moves between its fourteen sections: the shell's
// navigation fields and every operation that changes them. Each operation changes the fields in one
// step and says what the shell must do besides (rebuild, open the sign-in page, show a notice).
class HomeShellNavigation
{
public:
    // Section indexes (the home shell's numbering).
    enum Section {
        home = 0, archive = 1, artists = 2, history = 3, watchlist = 4, lists = 5, downloads = 6,
        boxOffice = 7, top250Movies = 8, top250Series = 9, faq = 10, purchase = 11, playSettings = 12,
        userPanel = 13,
    };
    static constexpr int kSectionCount = 14;

    struct Outcome
    {
        bool changed = false;              // a field changed: rebuild once
        bool openAuth = false;             // open the sign-in page instead
        bool refreshSubscription = false;  // start the subscription-days refresh
        std::optional<QString> notice;     // show this notice
    };

    explicit HomeShellNavigation(std::function<bool()> hasValidSession);

    static bool needsSession(int index);

    int sectionIndex() const { return m_sectionIndex; }
    int sectionBeforePurchase() const { return m_sectionBeforePurchase; }
    std::optional<int> archiveReturnSection() const { return m_archiveReturnSection; }
    const std::optional<ArchiveLaunchSeed> &archiveSeed() const { return m_archiveSeed; }
    int archiveSeedTick() const { return m_archiveSeedTick; }
    int historyTick() const { return m_historyTick; }
    int watchlistTick() const { return m_watchlistTick; }
    // The sidebar highlights sections 0 to 6 only.
    int sidebarSelectedIndex() const { return m_sectionIndex <= downloads ? m_sectionIndex : -1; }
    // Which back action the top bar offers now.
    enum class Back { none, fromPurchase, fromArchive };
    Back backAction() const;

    Outcome selectSection(int index);
    Outcome openPurchaseSection();
    Outcome openPlaySettingsSection();
    Outcome openUserPanelSection();
    Outcome backFromPurchaseSection();
    Outcome backFromArchiveSection();
    // The mega menu's footer: 0 box office, 1 top 250 films, 2 top 250 series, 3 FAQ.
    Outcome topMenuAction(int action);

    // Archive launches.
    Outcome openArchiveSection();
    Outcome openArchiveFromMenu(ArchiveSeedSection section, std::optional<QString> categorySlug,
                                std::optional<QString> postType, std::optional<QString> genre,
                                std::optional<QString> genreSeries, std::optional<QString> country,
                                std::optional<QString> language);
    Outcome openArchiveByUserList(qint64 listId);
    Outcome openArchiveByArtist(const QString &name, const QString &displayName);
    Outcome openArchiveBySearch(const QString &query);
    Outcome openArchiveWithSeed(ArchiveLaunchSeed seed); // a rail's see-all (seed already built)

    // A title page pushed by the shell has closed.
    Outcome titlePageClosed();

private:
    // returnSection: set to the given value, or left as it is when not given.
    Outcome launchArchive(ArchiveLaunchSeed seed, std::optional<std::optional<int>> returnSection);
    void bumpRefreshTick(int index);

    std::function<bool()> m_hasValidSession;
    int m_sectionIndex = home;
    int m_sectionBeforePurchase = home;
    std::optional<int> m_archiveReturnSection;
    std::optional<ArchiveLaunchSeed> m_archiveSeed;
    int m_archiveSeedTick = 0;
    int m_historyTick = 0;
    int m_watchlistTick = 0;
};
