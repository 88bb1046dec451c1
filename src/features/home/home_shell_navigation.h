#pragma once

#include "core/models/archive_launch_seed.h"
#include "core/models/navigation_types.h"

#include <QString>
#include <functional>
#include <optional>

// Where the home shell is and how the user moves between its fourteen sections: the shell's
// navigation fields and every operation that changes them. Each operation changes the fields in one
// step and says what the shell must do besides (rebuild, open the sign-in page, show a notice).
class HomeShellNavigation
{
public:
    // The sections by their plain names inside the shell (HomeShellNavigation::archive).
    using enum Section;

    struct Outcome
    {
        bool changed = false; // a field changed: rebuild once
        bool openAuth = false; // open the sign-in page instead
        bool refreshSubscription = false; // start the subscription-days refresh
        std::optional<QString> notice; // show this notice
    };

    explicit HomeShellNavigation(std::function<bool()> hasValidSession);

    static bool needsSession(Section section);

    Section sectionIndex() const { return m_sectionIndex; }
    const std::optional<ArchiveLaunchSeed> &archiveSeed() const { return m_archiveSeed; }
    int archiveSeedTick() const { return m_archiveSeedTick; }
    int historyTick() const { return m_historyTick; }
    int watchlistTick() const { return m_watchlistTick; }
    // The sidebar highlights its own seven destinations only (home to downloads).
    std::optional<Section> sidebarSelected() const
    {
        return int(m_sectionIndex) <= int(downloads) ? std::optional<Section>(m_sectionIndex) : std::nullopt;
    }
    // Which back action the top bar offers now.
    enum class Back { none, fromPurchase, fromArchive };
    Back backAction() const;

    Outcome selectSection(Section section);
    Outcome openPurchaseSection();
    Outcome openPlaySettingsSection();
    Outcome openUserPanelSection();
    Outcome backFromPurchaseSection();
    Outcome backFromArchiveSection();
    // The mega menu's footer: box office, top 250 films, top 250 series, FAQ.
    Outcome topMenuAction(TopCommandMenuAction action);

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

    // The section the archive's back action returns to.
    std::optional<Section> archiveReturnSection() const { return m_archiveReturnSection; }

private:
    // returnSection: set to the given value, or left as it is when not given.
    Outcome launchArchive(ArchiveLaunchSeed seed, std::optional<std::optional<Section>> returnSection);
    void bumpRefreshTick(Section section);

    std::function<bool()> m_hasValidSession;
    Section m_sectionIndex = home;
    Section m_sectionBeforePurchase = home;
    std::optional<Section> m_archiveReturnSection;
    std::optional<ArchiveLaunchSeed> m_archiveSeed;
    int m_archiveSeedTick = 0;
    int m_historyTick = 0;
    int m_watchlistTick = 0;
};
