/*
 * Works out moves between the shell's sections without emitting signals or touching widgets. Each
 * operation tests its preconditions, updates the fields and returns an Outcome; an empty Outcome
 * means there is nothing to do. The current section, the section left for purchase, the optional
 * archive return section and the refresh ticks are shared by these operations. The openArchive
 * calls meet in launchArchive, which stores the seed, and the back operations use the origin that
 * the opening operation recorded.
 */
#include "features/home/home_shell_navigation.h"

#include "core/text/bidi_text.h"

// The callable is kept and asked again at each gated move, so the answer follows sign-in and
// sign-out. It must not be empty, because calling an empty std::function throws.
HomeShellNavigation::HomeShellNavigation(std::function<bool()> hasValidSession)
    : m_hasValidSession(std::move(hasValidSession))
{ }

bool HomeShellNavigation::needsSession(Section index)
{
    return sectionNeedsSession(index);
}

HomeShellNavigation::Back HomeShellNavigation::backAction() const
{
    if (m_sectionIndex == purchase)
        return Back::fromPurchase;
    // An unset return section compares unequal to lists, so an archive opened without one offers
    // no back action.
    if (m_sectionIndex == archive && m_archiveReturnSection == lists)
        return Back::fromArchive;
    return Back::none;
}

void HomeShellNavigation::bumpRefreshTick(Section index)
{
    if (index == history)
        ++m_historyTick;
    else if (index == watchlist)
        ++m_watchlistTick;
}

HomeShellNavigation::Outcome HomeShellNavigation::selectSection(Section index)
{
    Outcome out;
    if (int(index) < 0 || int(index) >= kSectionCount)
        return out;
    // Tested before any field changes, so a refused move leaves the shell where it was.
    if (needsSession(index) && !m_hasValidSession()) {
        out.openAuth = true;
        return out;
    }
    if (index != m_sectionIndex) {
        m_archiveReturnSection.reset();
        // Read while m_sectionIndex still holds the old section: selecting purchase from history
        // records history as the place to return to.
        if (index == purchase)
            m_sectionBeforePurchase = m_sectionIndex;
        m_sectionIndex = index;
        bumpRefreshTick(index);
        out.changed = true;
    } else if (index == history || index == watchlist) {
        // Selecting history or watchlist again keeps the section but raises its tick, and this
        // still counts as a change.
        bumpRefreshTick(index);
        out.changed = true;
    }
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::openPurchaseSection()
{
    Outcome out;
    // Leaving early keeps the recorded origin; otherwise a second call would overwrite it with
    // purchase itself.
    if (m_sectionIndex == purchase)
        return out;
    m_sectionBeforePurchase = m_sectionIndex;
    m_sectionIndex = purchase;
    out.changed = true;
    out.refreshSubscription = true;
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::openPlaySettingsSection()
{
    Outcome out;
    if (!m_hasValidSession()) {
        out.openAuth = true;
        return out;
    }
    if (m_sectionIndex != playSettings) {
        m_sectionIndex = playSettings;
        out.changed = true;
    }
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::openUserPanelSection()
{
    Outcome out;
    if (!m_hasValidSession()) {
        out.openAuth = true;
        return out;
    }
    if (m_sectionIndex != userPanel) {
        m_archiveReturnSection.reset();
        m_sectionIndex = userPanel;
        out.changed = true;
    }
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::backFromPurchaseSection()
{
    Outcome out;
    // An origin equal to purchase would lead back to the same section, so home takes its place.
    const Section target = m_sectionBeforePurchase == purchase ? home : m_sectionBeforePurchase;
    // The session may have ended while purchase was open; in that case the shell stays there and
    // asks for sign-in.
    if (needsSession(target) && !m_hasValidSession()) {
        out.openAuth = true;
        return out;
    }
    if (target != m_sectionIndex) {
        m_sectionIndex = target;
        out.changed = true;
    }
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::backFromArchiveSection()
{
    Outcome out;
    if (m_archiveReturnSection && m_sectionIndex == archive) {
        // The return section is used once: a list's archive goes back to lists, and a second call
        // then does nothing.
        m_sectionIndex = *m_archiveReturnSection;
        m_archiveReturnSection.reset();
        out.changed = true;
    }
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::topMenuAction(TopCommandMenuAction action)
{
    Outcome out;
    // Indexed by the action's integer value, so the order here must match TopCommandMenuAction,
    // and the upper bound of 3 must move with the table.
    static const Section targets[] = {boxOffice, top250Movies, top250Series, faq};
    if (int(action) < 0 || int(action) > 3)
        return out;
    const Section target = targets[int(action)];
    if (target != m_sectionIndex) {
        m_sectionIndex = target;
        out.changed = true;
    }
    return out;
}

// The nested optional has three cases: std::nullopt keeps the current return section, an engaged
// but empty inner optional clears it, and an inner value sets it.
HomeShellNavigation::Outcome HomeShellNavigation::launchArchive(ArchiveLaunchSeed seed,
                                                                std::optional<std::optional<Section>> returnSection)
{
    seed.clearFilters = true;
    m_archiveSeed = std::move(seed);
    // Raised on every launch, so launching an equal seed twice, even from within the archive, can
    // still be told apart.
    ++m_archiveSeedTick;
    m_sectionIndex = archive;
    if (returnSection)
        m_archiveReturnSection = *returnSection;
    Outcome out;
    out.changed = true;
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::openArchiveSection()
{
    return launchArchive(ArchiveLaunchSeed::cleared(), std::optional<Section>());
}

HomeShellNavigation::Outcome
HomeShellNavigation::openArchiveFromMenu(ArchiveSeedSection section, std::optional<QString> categorySlug,
                                         std::optional<QString> postType, std::optional<QString> genre,
                                         std::optional<QString> genreSeries, std::optional<QString> country,
                                         std::optional<QString> language)
{
    ArchiveLaunchSeed seed;
    seed.section = section;
    seed.categorySlug = std::move(categorySlug);
    seed.postType = std::move(postType);
    seed.genre = std::move(genre);
    seed.genreSeries = std::move(genreSeries);
    seed.country = std::move(country);
    seed.language = std::move(language);
    return launchArchive(std::move(seed), std::optional<Section>());
}

HomeShellNavigation::Outcome HomeShellNavigation::openArchiveByUserList(qint64 listId)
{
    // Ids start at 1; zero or a negative id gives a notice and leaves the navigation fields alone.
    if (listId <= 0) {
        Outcome out;
        out.notice = QStringLiteral("شناسه این لیست برای بازکردن آرشیو در دسترس نیست.");
        return out;
    }
    ArchiveLaunchSeed seed;
    seed.listId = listId;
    return launchArchive(std::move(seed), std::optional<Section>(lists));
}

HomeShellNavigation::Outcome HomeShellNavigation::openArchiveByArtist(const QString &name, const QString &displayName)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return Outcome();
    ArchiveLaunchSeed seed;
    seed.actor = trimmed;
    Outcome out = launchArchive(std::move(seed), std::nullopt); // the return section stays as it was
    const QString shown = displayName.trimmed().isEmpty() ? trimmed : displayName.trimmed();
    out.notice = QStringLiteral("آرشیو بازیگر: ") + BidiText::isolate(shown);
    return out;
}

HomeShellNavigation::Outcome HomeShellNavigation::openArchiveBySearch(const QString &query)
{
    const QString trimmed = query.trimmed();
    // Counted after trimming, so " a " has length 1 and launches nothing.
    if (trimmed.size() < 2)
        return Outcome();
    ArchiveLaunchSeed seed;
    seed.str = trimmed;
    return launchArchive(std::move(seed), std::optional<Section>());
}

HomeShellNavigation::Outcome HomeShellNavigation::openArchiveWithSeed(ArchiveLaunchSeed seed)
{
    return launchArchive(std::move(seed), std::optional<Section>());
}

HomeShellNavigation::Outcome HomeShellNavigation::titlePageClosed()
{
    // Both ticks rise whichever section is showing, and the section itself stays the same.
    ++m_watchlistTick;
    ++m_historyTick;
    Outcome out;
    out.changed = true;
    return out;
}
