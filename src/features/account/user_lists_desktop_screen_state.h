#pragma once

#include "core/async/paged_loader.h"
#include "core/models/library_models.h"
#include "core/models/session.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class ScreenPresence;

// What the user's lists act with: the API base, the shell's service (not owned) and the session.
struct UserListsStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The user's lists screen's state, apart from its widgets: the lists page by page (14 a page), the
// selected list and its titles, the removal under way and the notice line. Every change reloads
// the lists from page 1 behind what is shown (the lists and the selected list's titles stay until
// the new ones are in) and keeps the selection while that list exists. Every change after an
// await is made only while the state lives; a titles answer is applied only while its list is
// still the selected one.
class UserListsDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    enum class View { signIn, firstPageSpinner, error, layout };

    explicit UserListsDesktopScreenState(UserListsStateParams params, QObject *parent = nullptr);

    // The view's presence, and whether its lists pane ends within the distance of its view's end
    // at which the next page is asked for.
    void setListsView(ScreenPresence *presence, std::function<bool()> nearEnd);

    // Loads page 1 with a valid session, else empties everything (the view runs it once it is
    // built).
    void bootstrap();
    // The host's inputs again: the state starts over when the trimmed base, the user or the token
    // differ (a missing session counts as none on both sides).
    void setParams(UserListsStateParams params);
    const UserListsStateParams &params() const { return m_params; }
    bool hasValidSession() const;
    // Whether an action may go on; otherwise the sign-in page is asked for.
    bool requireSession();

    // The lists pane scrolled or was laid out again: the next page when it ends near its view.
    void handleListScroll();
    // Page 1 again, without waiting (the error view's retry), or awaited behind what is shown
    // (after a change).
    void restartLists();
    QCoro::Task<> reloadLists();
    // The lists load again behind what is shown (after a change).
    bool refreshingLists() const { return m_lists.state().refreshing; }
    // The selected list's titles load again behind the ones shown.
    bool refreshingItems() const { return m_refreshingItems; }
    // A list's card was tapped: the list becomes the selected one and its titles load.
    void selectList(const UserManagedList &list);
    // The remove button of a title of the selected list.
    void removeItem(const QueryMediaItem &item);
    // Deletes a list the user confirmed, then loads page 1 again.
    QCoro::Task<> deleteList(UserManagedList list);

    View view() const;
    const QList<UserManagedList> &lists() const { return m_lists.state().items; }
    const QList<QueryMediaItem> &items() const { return m_items; }
    const std::optional<UserManagedList> &selectedList() const { return m_selectedList; }
    // The postIds of the titles held for the selected list.
    QSet<qint64> itemPostIds() const;
    int page() const { return m_lists.state().page; }
    bool loadingLists() const { return m_lists.state().loading; }
    bool loadingMoreLists() const { return m_lists.state().loadingMore; }
    bool hasMoreLists() const { return m_lists.state().hasMore; }
    bool loadingItems() const { return m_loadingItems; }
    bool removingItem() const { return m_removingItem; }
    const std::optional<QString> &listsError() const { return m_lists.state().error; }
    const std::optional<QString> &notice() const { return m_notice; }

Q_SIGNALS:
    void changed();
    // The titles of a list start loading (before the state changes for it).
    void itemsLoadStarting(const UserManagedList &list);
    // An action found no valid session.
    void loginRequired();
    // An action's outcome was put on the notice line (the view brings it into sight).
    void noticePosted();

private:
    void applyListsPage(const PagedResult<UserManagedList> &result);
    QCoro::Task<> followListsPage(bool reset);
    // behind: the titles shown stay until the new ones are in (the same list, after a change).
    QCoro::Task<> loadItems(UserManagedList list, bool behind = false);
    QCoro::Task<> runRemoveItem(QueryMediaItem item);

    UserListsStateParams m_params;
    std::function<bool()> m_nearEnd;
    // The lists; a page's own message stands as the lists' error.
    Paging::PagedLoader<UserManagedList> m_lists;
    QList<QueryMediaItem> m_items;
    std::optional<UserManagedList> m_selectedList;
    // Whether the page just applied changed the selection (its items are loaded then).
    bool m_selectionChanged = false;
    // The page 1 on its way was asked for behind what is shown: the titles load behind too.
    bool m_refreshPending = false;
    bool m_loadingItems = false;
    bool m_refreshingItems = false;
    bool m_removingItem = false;
    std::optional<QString> m_notice;
};
