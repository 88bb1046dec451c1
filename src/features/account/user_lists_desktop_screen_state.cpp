/*
 * Keeps the user's lists, the selected list and its titles in step with the service. A PagedLoader
 * fetches the lists and calls back: applyListsPage() settles the selection, then followListsPage()
 * reads what it recorded and loads titles where needed, so that order has to hold. Removing a
 * title or deleting a list ends in reloadLists(), which sends the change through the same path
 * with the old content still on show. Coroutines copy their request inputs before awaiting and
 * check a Guarded before touching the state again.
 */
#include "features/account/user_lists_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/models/session_key.h"
#include "core/services/desktop_api_service.h"

#include <algorithm>

namespace {

const QString kListsFailed = QStringLiteral("خطا در دریافت لیست\u200Cها");
const QString kItemsFailed = QStringLiteral("خطا در دریافت آیتم\u200Cهای لیست");
const QString kRemoveFailed = QStringLiteral("حذف آیتم ناموفق بود.");
const QString kRemoved = QStringLiteral("آیتم از لیست حذف شد.");
const QString kDeleteFailed = QStringLiteral("حذف لیست ناموفق بود.");

// The service's message when it says something, else the fallback.
QString messageOr(const std::optional<QString> &message, const QString &fallback)
{
    // Only the test trims: "  " gives the fallback, while " ok " is returned with its spaces.
    const QString text = message.value_or(QString());
    return text.trimmed().isEmpty() ? fallback : text;
}

} // namespace

UserListsDesktopScreenState::UserListsDesktopScreenState(UserListsStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)),
      m_lists(this,
              {.fetch =
                   [this](int page) {
                       // The lambda reads m_params when it is called, so a page fetched after
                       // setParams() uses the new values. Dereferencing the session relies on the
                       // ready condition below.
                       return m_params.api->fetchUserManagedLists(m_params.apiBase, page, *m_params.session);
                   },
               .failureText = kListsFailed,
               .ready = [this] { return hasValidSession() && m_params.api; },
               .applied = [this](const PagedResult<UserManagedList> &result) { applyListsPage(result); },
               .followUp = [this](const PagedResult<UserManagedList> &, bool reset) { return followListsPage(reset); },
               .changed = [this] { Q_EMIT changed(); },
               .nearEnd = [this] { return m_nearEnd && m_nearEnd(); }})
{ }

void UserListsDesktopScreenState::setListsView(ScreenPresence *presence, std::function<bool()> nearEnd)
{
    m_nearEnd = std::move(nearEnd);
    m_lists.setPresence(presence);
}

bool UserListsDesktopScreenState::hasValidSession() const
{
    return m_params.session && m_params.session->isValid();
}

void UserListsDesktopScreenState::setParams(UserListsStateParams params)
{
    // The keys are compared before the move empties params. With equal keys the new parameters are
    // still stored, so a replaced service pointer is used from the next request on without a
    // reload.
    const bool again = SessionKey::of(m_params) != SessionKey::of(params);
    m_params = std::move(params);
    if (again)
        bootstrap();
}

UserListsDesktopScreenState::View UserListsDesktopScreenState::view() const
{
    // The first match wins: a missing session hides whatever the loader holds, and the spinner
    // appears only while there are no lists to show.
    if (!hasValidSession())
        return View::signIn;
    // A reload behind what is shown keeps the layout, with lists or without.
    if (m_lists.state().loading && !m_lists.state().refreshing && m_lists.state().items.isEmpty())
        return View::firstPageSpinner;
    if (m_lists.state().errorShown())
        return View::error;
    return View::layout;
}

QSet<qint64> UserListsDesktopScreenState::itemPostIds() const
{
    QSet<qint64> ids;
    for (const QueryMediaItem &item : m_items)
        ids.insert(item.postId);
    return ids;
}

void UserListsDesktopScreenState::bootstrap()
{
    if (hasValidSession()) {
        m_lists.restart();
        return;
    }
    m_items.clear();
    // With no selection, a titles answer still on its way fails the stillSelected test in
    // loadItems() and is dropped. It will not clear the loading flags then, so they are cleared
    // here.
    m_selectedList.reset();
    m_loadingItems = false;
    m_refreshingItems = false;
    m_refreshPending = false;
    m_notice.reset();
    m_lists.clear();
}

bool UserListsDesktopScreenState::requireSession()
{
    // A missing service is treated like a missing session and also leads to loginRequired().
    if (hasValidSession() && m_params.api)
        return true;
    Q_EMIT loginRequired();
    return false;
}

void UserListsDesktopScreenState::handleListScroll()
{
    m_lists.checkNearEnd();
}

void UserListsDesktopScreenState::restartLists()
{
    // Clears a mark left by an earlier reloadLists(), so that the titles following this restart
    // load in the open and not behind the old ones.
    m_refreshPending = false;
    m_lists.restart();
}

QCoro::Task<> UserListsDesktopScreenState::reloadLists()
{
    // Set before refresh() starts, because followListsPage() takes the mark when the new page 1 is
    // in.
    m_refreshPending = true;
    return m_lists.refresh();
}

void UserListsDesktopScreenState::applyListsPage(const PagedResult<UserManagedList> &result)
{
    const QList<UserManagedList> &lists = m_lists.state().items;
    std::optional<UserManagedList> next;
    if (m_selectedList) {
        // The match is by id and the fresh copy is taken, so a renamed list shows its new title.
        // If list 7 was selected and only 3 and 9 are held now, 3 takes over as the first.
        const auto it = std::find_if(lists.cbegin(), lists.cend(),
                                     [this](const UserManagedList &l) { return l.listId == m_selectedList->listId; });
        if (it != lists.cend())
            next = *it;
    }
    if (!next && !lists.isEmpty())
        next = lists.first();
    const auto idOf = [](const std::optional<UserManagedList> &l) {
        return l ? std::optional<qint64>(l->listId) : std::nullopt;
    };
    // Only ids count, and none equals none: new details of the same list do not count as a change
    // and leave its titles in place.
    m_selectionChanged = idOf(next) != idOf(m_selectedList);
    m_lists.state().error = result.message;
    m_selectedList = next;
    if (m_selectionChanged) {
        m_items.clear();
        m_notice.reset();
    }
}

QCoro::Task<> UserListsDesktopScreenState::followListsPage(bool reset)
{
    // The order of the operands matters. A further page (reset false) stops before the exchange
    // and leaves the mark for the page 1 it belongs to; a reset always uses it up, even when a
    // changed selection then makes the load an open one.
    const bool behind = reset && std::exchange(m_refreshPending, false) && !m_selectionChanged;
    // A further page that leaves the selection alone does not reload the titles.
    if (m_selectedList && (m_selectionChanged || reset))
        co_await loadItems(*m_selectedList, behind);
}

QCoro::Task<> UserListsDesktopScreenState::loadItems(UserManagedList list, bool behind)
{
    if (!hasValidSession() || !m_params.api)
        co_return;
    m_notice.reset();
    if (behind) {
        m_refreshingItems = true;
    } else {
        Q_EMIT itemsLoadStarting(list);
        // An open load replaces one running behind, so just one of the two flags is set.
        m_refreshingItems = false;
        m_loadingItems = true;
        m_items.clear();
    }
    Q_EMIT changed();
    const Guarded guard(this);
    // Copies in the coroutine's frame keep the request on the values it began with, even if
    // setParams() runs during the await.
    DesktopApiService *api = m_params.api;
    const QString base = m_params.apiBase;
    const Session session = *m_params.session;
    const auto stillSelected = [this, &list] { return m_selectedList && m_selectedList->listId == list.listId; };
    try {
        auto items = co_await guard(api->fetchUserManagedListItems(base, list.listId, session));
        // The guard's result comes first because stillSelected reads the state. If list 9 was
        // picked while the titles of 3 were loading, the answer for 3 leaves here and the flags
        // stay as the load for 9 set them.
        if (!items || !stillSelected())
            co_return;
        m_loadingItems = false;
        m_refreshingItems = false;
        m_items = *items;
        Q_EMIT changed();
    } catch (...) {
        if (!guard || !stillSelected())
            co_return;
        m_loadingItems = false;
        m_refreshingItems = false;
        // After a failed load behind, the old titles stay on show with this notice; an open load
        // has already emptied them.
        m_notice = desktopFriendlyError(std::current_exception(), kItemsFailed);
        Q_EMIT changed();
    }
}

void UserListsDesktopScreenState::selectList(const UserManagedList &list)
{
    if (m_selectedList && m_selectedList->listId == list.listId)
        return;
    m_selectedList = list;
    // The former list's refresh answer will be dropped as no longer selected, so its flag has to
    // be cleared here.
    m_refreshingItems = false;
    Q_EMIT changed();
    Detached::run(this, loadItems(list));
}

void UserListsDesktopScreenState::removeItem(const QueryMediaItem &item)
{
    if (!requireSession())
        return;
    // One removal runs at a time. These checks also cover runRemoveItem(), which dereferences the
    // session and the selected list without testing them.
    if (!m_selectedList || m_removingItem)
        return;
    Detached::run(this, runRemoveItem(item));
}

QCoro::Task<> UserListsDesktopScreenState::runRemoveItem(QueryMediaItem item)
{
    m_removingItem = true;
    m_notice.reset();
    Q_EMIT changed();
    const Guarded guard(this);
    DesktopApiService *api = m_params.api;
    const QString base = m_params.apiBase;
    const Session session = *m_params.session;
    // Fixed before the await, so picking another list meanwhile does not redirect the removal.
    const qint64 listId = m_selectedList->listId;
    try {
        auto result = co_await guard(api->removeUserManagedListItem(base, item.postId, listId, session));
        if (!result)
            co_return;
        if (!result->ok) {
            m_removingItem = false;
            m_notice = messageOr(result->message, kRemoveFailed);
            Q_EMIT changed();
            Q_EMIT noticePosted();
            co_return;
        }
        // m_removingItem stays true through the reload, which holds off a second removal until the
        // reload has finished.
        if (!co_await guard(reloadLists()))
            co_return;
        m_removingItem = false;
        // Set only after the reload, because loadItems() resets the notice and would wipe an
        // earlier one.
        m_notice = messageOr(result->message, kRemoved);
        Q_EMIT changed();
        Q_EMIT noticePosted();
    } catch (...) {
        if (!guard)
            co_return;
        m_removingItem = false;
        m_notice = desktopFriendlyError(std::current_exception(), kRemoveFailed);
        Q_EMIT changed();
        Q_EMIT noticePosted();
    }
}

QCoro::Task<> UserListsDesktopScreenState::deleteList(UserManagedList list)
{
    // Returns quietly without a session; unlike removeItem(), it does not ask for sign-in.
    if (!hasValidSession())
        co_return;
    const Guarded guard(this);
    DesktopApiService *api = m_params.api;
    const QString base = m_params.apiBase;
    const Session session = *m_params.session;
    try {
        auto result = co_await guard(api->deleteUserManagedList(base, list.listId, session));
        if (!result)
            co_return;
        if (!result->ok) {
            m_notice = messageOr(result->message, kDeleteFailed);
            Q_EMIT changed();
            Q_EMIT noticePosted();
            co_return;
        }
        // No success notice is set. If the deleted list was the selected one, applyListsPage()
        // moves the selection to the first list left, or to none.
        co_await reloadLists();
    } catch (...) {
        if (!guard)
            co_return;
        m_notice = desktopFriendlyError(std::current_exception(), kDeleteFailed);
        Q_EMIT changed();
        Q_EMIT noticePosted();
    }
}
