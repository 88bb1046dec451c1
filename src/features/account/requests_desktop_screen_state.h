#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/session.h"
#include "core/models/support_models.h"
#include "core/time/scheduler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the content requests part works from: the API base (untrimmed), the shell's service (not
// owned) and the session.
struct RequestsStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The content requests part's state, apart from its widgets: the user's requests, 16 a page, and
// the paging of the list. The view draws from it on changed() and tells it whether the list shown
// ends near the view's end (the next page is asked for then).
class RequestsDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    enum class View { signIn, firstPageSpinner, error, content };

    explicit RequestsDesktopScreenState(RequestsStateParams params, QObject *parent = nullptr);

    // The screen's presence, and how it measures the list's end.
    void setPresence(ScreenPresence *presence);
    void setNearEnd(std::function<bool()> nearEnd) { m_nearEnd = std::move(nearEnd); }
    // Loads the first page with a valid session, else empties the list.
    void start();

    // New inputs: it starts over when the trimmed base, the user or the trimmed token differ.
    void setParams(RequestsStateParams params);
    const RequestsStateParams &params() const { return m_params; }
    bool hasValidSession() const { return m_params.session && m_params.session->isValid(); }

    // The page the screen shows.
    View view() const;
    const Paging::PagingState<ContentRequestRecord> &list() const { return m_loader.state(); }
    const QList<ContentRequestRecord> &items() const { return m_loader.state().items; }
    // Counts the lists held: the cards are built again only for another one.
    quint64 itemsVersion() const { return m_itemsVersion; }

    // The list scrolled or was laid out again: the next page when it ends near the view's end.
    void checkNearEnd() { m_loader.checkNearEnd(); }
    // Loads the list again from its first page (the retry, a request made).
    void reload();
    // The new-request action: the sign-in page without a valid session; true when the dialog may open.
    bool beginCreate();

Q_SIGNALS:
    void changed();
    // An action needs a signed-in user.
    void loginRequired();

private:
    void bootstrap();

    RequestsStateParams m_params;
    Paging::PagedLoader<ContentRequestRecord> m_loader;
    std::function<bool()> m_nearEnd;
    quint64 m_itemsVersion = 0;
};

// The new-request dialog's state: an IMDb title search (420 ms after the last change, at least 2
// characters), the results, the one chosen, the status line and the request for the chosen title.
// It asks to close with true once a request was accepted.
class CreateRequestDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{420};

    CreateRequestDialogState(QString apiBase, DesktopApiService *api, Session session, QObject *parent = nullptr);
    ~CreateRequestDialogState() override;

    // The search field changed: a search of its trimmed text 420 ms later (none for fewer than 2
    // characters, which empties the results).
    void setSearchText(const QString &text);
    const QString &searchText() const { return m_searchText; }
    // Selects a result (what a click on its card does).
    void select(const ContentRequestSearchResult &result);
    // Sends the request for the chosen title (a hint when none is chosen).
    void submit();
    // The dialog closes: no search starts any more.
    void dismiss() { m_debounce.cancel(); }

    const QList<ContentRequestSearchResult> &results() const { return m_results; }
    const std::optional<ContentRequestSearchResult> &selected() const { return m_selected; }
    bool searching() const { return m_searching; }
    bool submitting() const { return m_submitting; }
    // The line that reports progress, outcome or a hint.
    const std::optional<QString> &status() const { return m_status; }

Q_SIGNALS:
    void changed();
    // The server accepted the request.
    void accepted();

private:
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<> runSubmit();

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    QString m_searchText;
    QList<ContentRequestSearchResult> m_results;
    Scheduler::Handle m_debounce;
    bool m_searching = false;
    bool m_submitting = false;
    std::optional<QString> m_status;
    std::optional<ContentRequestSearchResult> m_selected;
};
