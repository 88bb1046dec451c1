/*
 * Holds what two views draw from: a paged list of content requests and a dialog that searches
 * titles and sends a new request. The list side leaves paging to its loader and decides when the
 * list starts over and which page is shown. The dialog side runs two coroutines, one for the
 * debounced search and one for sending. Each step stores its fields first and emits changed()
 * afterwards, so a view that reads the state in its slot sees them together.
 */
#include "features/account/requests_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/models/session_key.h"
#include "core/services/desktop_api_service.h"

namespace {

const QString kFetchFailed = QStringLiteral("خطا در دریافت درخواست\u200Cها");
const QString kNoResults = QStringLiteral("نتیجه\u200Cای پیدا نشد.");
const QString kSearchFailed = QStringLiteral("خطا در جست\u200Cوجوی عنوان");
const QString kChooseFirst = QStringLiteral("اول یک عنوان را از نتایج انتخاب کن.");
const QString kSending = QStringLiteral("در حال ثبت درخواست...");
const QString kSendFailed = QStringLiteral("ثبت درخواست ناموفق بود.");

} // namespace

// --- The list ---

RequestsDesktopScreenState::RequestsDesktopScreenState(RequestsStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)),
      m_loader(this,
               {.fetch =
                    [this](int page) {
                        // Dereferences both the service and the session, the two things the ready
                        // callback below tests for.
                        return m_params.api->fetchContentRequests(m_params.apiBase, page, *m_params.session);
                    },
                .failureText = kFetchFailed,
                .ready = [this] { return hasValidSession() && m_params.api; },
                .applied = [this](const PagedResult<ContentRequestRecord> &) { ++m_itemsVersion; },
                .changed = [this] { Q_EMIT changed(); },
                .nearEnd = [this] { return m_nearEnd && m_nearEnd(); }})
{ }

void RequestsDesktopScreenState::setPresence(ScreenPresence *presence)
{
    m_loader.setPresence(presence);
}

void RequestsDesktopScreenState::start()
{
    bootstrap();
}

void RequestsDesktopScreenState::setParams(RequestsStateParams params)
{
    // The keys are compared before the move, since afterwards the old inputs are gone. New inputs
    // with an equal key are still stored, and later fetches use them without the list starting
    // over.
    const bool changed = SessionKey::of(m_params) != SessionKey::of(params);
    m_params = std::move(params);
    if (changed)
        bootstrap();
}

RequestsDesktopScreenState::View RequestsDesktopScreenState::view() const
{
    // The order matters: a missing session wins over whatever the loader holds, and the spinner
    // shows only while there are no items, so loading a further page keeps the list on screen.
    if (!hasValidSession())
        return View::signIn;
    const Paging::PagingState<ContentRequestRecord> &state = m_loader.state();
    if (state.loading && state.items.isEmpty())
        return View::firstPageSpinner;
    if (state.errorShown())
        return View::error;
    return View::content;
}

void RequestsDesktopScreenState::bootstrap()
{
    if (hasValidSession()) {
        reload();
        return;
    }
    // The version goes up before the loader is touched, so a changed() raised from inside clear()
    // already carries the new number.
    ++m_itemsVersion;
    m_loader.clear();
}

void RequestsDesktopScreenState::reload()
{
    ++m_itemsVersion;
    m_loader.restart();
}

bool RequestsDesktopScreenState::beginCreate()
{
    if (!hasValidSession()) {
        Q_EMIT loginRequired();
        return false;
    }
    return true;
}

// --- The new-request dialog ---

CreateRequestDialogState::CreateRequestDialogState(QString apiBase, DesktopApiService *api, Session session,
                                                   QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(api), m_session(std::move(session))
{ }

CreateRequestDialogState::~CreateRequestDialogState()
{
    // Stops a search that is still waiting for its delay.
    m_debounce.cancel();
}

void CreateRequestDialogState::setSearchText(const QString &text)
{
    m_searchText = text;
    // Each change drops the waiting search, so typing "ab" and then "abc" within 420 ms searches
    // for "abc" only. The length is tested on the trimmed text: " a " counts as one character.
    m_debounce.cancel();
    const QString query = text.trimmed();
    if (query.size() < 2) {
        m_results.clear();
        m_searching = false;
        m_status.reset();
        Q_EMIT changed();
        return;
    }
    m_debounce =
        Scheduler::current().singleShot(kDebounce, this, [this, query] { Detached::run(this, runSearch(query)); });
}

QCoro::Task<> CreateRequestDialogState::runSearch(QString query)
{
    // The query is taken by value because the coroutine keeps using it after the caller has
    // returned.
    m_searching = true;
    m_status.reset();
    Q_EMIT changed();
    const Guarded guard(this);
    try {
        auto found = co_await guard(m_api->searchContentRequests(m_apiBase, query, m_session));
        // The empty result is tested first, before any member is read. An answer whose query no
        // longer matches the field is dropped, so a slow reply for "ab" cannot replace the results
        // for "abc".
        if (!found || m_searchText.trimmed() != query)
            co_return;
        m_results = *found;
        m_searching = false;
        if (found->isEmpty())
            m_status = kNoResults;
        Q_EMIT changed();
    } catch (...) {
        if (!guard)
            co_return;
        m_searching = false;
        m_status = desktopFriendlyError(std::current_exception(), kSearchFailed);
        Q_EMIT changed();
    }
}

void CreateRequestDialogState::select(const ContentRequestSearchResult &result)
{
    m_selected = result;
    Q_EMIT changed();
}

void CreateRequestDialogState::submit()
{
    if (!m_selected) {
        m_status = kChooseFirst;
        Q_EMIT changed();
        return;
    }
    Detached::run(this, runSubmit());
}

QCoro::Task<> CreateRequestDialogState::runSubmit()
{
    // Needs a selection, which submit() has checked. The copy keeps the title fixed even if
    // another result is selected later.
    const ContentRequestSearchResult chosen = *m_selected;
    m_submitting = true;
    m_status = kSending;
    Q_EMIT changed();
    const Guarded guard(this);
    QString failure;
    try {
        const std::optional<SimpleActionResult> result = co_await guard(
            m_api->createContentRequest(m_apiBase, chosen.imdbId, chosen.name, chosen.release, m_session));
        if (!result)
            co_return;
        if (result->ok) {
            // Success ends here, with submitting() still true and the status line unchanged.
            Q_EMIT accepted();
            co_return;
        }
        // The service's message when it says something, else the fallback.
        const QString message = result->message.value_or(QString());
        // A message of blanks only counts as none; otherwise the text is shown as received,
        // untrimmed.
        failure = message.trimmed().isEmpty() ? kSendFailed : message;
    } catch (...) {
        if (!guard)
            co_return;
        failure = desktopFriendlyError(std::current_exception(), kSendFailed);
    }
    // Reached by a refusal and by an exception alike, with failure set in either case.
    m_submitting = false;
    m_status = failure;
    Q_EMIT changed();
}
