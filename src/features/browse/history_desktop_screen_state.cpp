/*
 * Shows a signed-in user's watch history page by page and removes entries from it. start() chooses
 * between loading and clearing by the session, and setInputs() repeats that choice when the inputs
 * call for a new list. Removals bypass the loader's paging: they ask the service first, then edit
 * the loader's rows in place and report through noticeRequested().
 */
#include "features/browse/history_desktop_screen_state.h"

#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"

namespace {

const QString kFetchFailed = QStringLiteral("خطا در دریافت اطلاعات");
const QString kRemoved = QStringLiteral("با موفقیت حذف شد!");
const QString kRemoveFailed = QStringLiteral("خطا در حذف");

} // namespace

// The fetch callback dereferences both the service and the session, so it may run only while the
// ready condition holds.
HistoryDesktopScreenState::HistoryDesktopScreenState(SessionScreenInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)),
      m_loader(
          this,
          {.fetch = [this](int page) { return m_inputs.api->fetchHistory(m_inputs.apiBase, page, *m_inputs.session); },
           .failureText = kFetchFailed,
           .ready = [this] { return m_inputs.hasValidSession() && m_inputs.api; },
           .changed = [this] { Q_EMIT changed(); },
           .nearEnd =
               [this] {
                   // No distance means no further page; 699 counts as near the end, 700 does not.
                   const std::optional<int> remaining = m_remainingScroll ? m_remainingScroll() : std::nullopt;
                   return remaining && *remaining < kLoadMoreDistance;
               }})
{ }

void HistoryDesktopScreenState::setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll)
{
    m_remainingScroll = std::move(remainingScroll);
    m_loader.setPresence(presence);
}

void HistoryDesktopScreenState::start()
{
    if (m_inputs.hasValidSession())
        m_loader.restart();
    else
        m_loader.clear();
}

void HistoryDesktopScreenState::setInputs(SessionScreenInputs inputs)
{
    // Must be decided before the move replaces the inputs compared against.
    const bool startOver = inputs.startsOverFrom(m_inputs);
    m_inputs = std::move(inputs);
    if (startOver)
        start();
}

void HistoryDesktopScreenState::resetAndLoad()
{
    m_loader.restart();
}

HistoryDesktopScreenState::View HistoryDesktopScreenState::view() const
{
    // The order of the checks matters. A missing session wins over rows still held, the spinner
    // shows only without rows so that loading a further page keeps the grid, and an error is
    // tested before the empty list it may come with.
    const Paging::PagingState<HistoryMediaItem> &state = m_loader.state();
    if (!m_inputs.hasValidSession())
        return View::signIn;
    if (state.loading && state.items.isEmpty())
        return View::firstPageSpinner;
    if (state.errorShown())
        return View::error;
    if (state.items.isEmpty())
        return View::empty;
    return View::grid;
}

QCoro::Task<> HistoryDesktopScreenState::removeFromHistory(HistoryMediaItem entry)
{
    if (!m_inputs.session || !m_inputs.api)
        co_return;
    const Guarded guard(this);
    // Copies kept for the length of the request, so inputs replaced during the await do not change
    // what it was asked with.
    DesktopApiService *api = m_inputs.api;
    const QString base = m_inputs.apiBase;
    const Session session = *m_inputs.session;
    try {
        auto result = co_await guard(api->removeFromHistory(base, entry.objectId, session));
        if (!result)
            co_return;
        // Runs on the rows held when the answer arrives, and nothing is removed before the service
        // has agreed, so a failure needs no undoing.
        m_loader.state().items.removeIf([&entry](const HistoryMediaItem &i) { return i.objectId == entry.objectId; });
        Q_EMIT changed();
        const QString message = result->message.value_or(QString()).trimmed();
        Q_EMIT noticeRequested(message.isEmpty() ? kRemoved : message);
    } catch (...) {
        // If the state is gone, no signal may be emitted from it.
        if (!guard)
            co_return;
        Q_EMIT noticeRequested(desktopFriendlyError(std::current_exception(), kRemoveFailed));
    }
}
