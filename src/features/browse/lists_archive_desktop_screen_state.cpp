/*
 * Keeps the lists archive's state by feeding the shell's inputs to a paged loader and turning the
 * loader's state into one of four views. Inputs must arrive before a fetch, since the fetch goes
 * through the service pointer they carry. The loader reports back through changed(), and scrolling
 * reaches it through the near-end test.
 */
#include "features/browse/lists_archive_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"

ListsArchiveDesktopScreenState::ListsArchiveDesktopScreenState(QObject *parent)
    : QObject(parent),
      m_loader(this,
               {.fetch = [this](int page) { return m_inputs.api->fetchListsArchive(m_inputs.apiBase, page); },
                .failureText = QStringLiteral("خطا در دریافت لیست‌ها"),
                .changed = [this] { Q_EMIT changed(); },
                .nearEnd =
                    [this] {
                        const std::optional<int> remaining = m_remainingScroll ? m_remainingScroll() : std::nullopt;
                        return remaining && *remaining < kNextPageDistance;
                    }})
{ }

void ListsArchiveDesktopScreenState::setView(ScreenPresence *presence,
                                             std::function<std::optional<int>()> remainingScroll)
{
    m_remainingScroll = std::move(remainingScroll);
    m_loader.setPresence(presence);
}

void ListsArchiveDesktopScreenState::setInputs(PublicScreenInputs inputs)
{
    // Compared before m_inputs is overwritten; the restart comes last because fetch reads the new
    // inputs.
    const bool startOver = !m_started || inputs.startsOverFrom(m_inputs);
    m_inputs = std::move(inputs);
    m_started = true;
    if (startOver)
        m_loader.restart();
}

ListsArchiveDesktopScreenState::View ListsArchiveDesktopScreenState::view() const
{
    const Paging::PagingState<UserListArchiveItem> &state = m_loader.state();
    // Before the first inputs the spinner stands for the load to come.
    if (!m_started || (state.loading && state.items.isEmpty()))
        return View::firstPageSpinner;
    // A failed first page has no items either, so the error is tested before emptiness.
    if (state.errorShown())
        return View::error;
    if (state.items.isEmpty())
        return View::empty;
    return View::grid;
}
