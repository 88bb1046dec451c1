#pragma once

#include "core/async/detached.h"
#include "core/models/api_results.h"
#include "core/async/guarded.h"
#include "core/async/screen_presence.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <QCoroTask>

// The paged loading of list screens: the state of what was loaded and the loads that fill it.
namespace Paging {

// The paging state of a list screen: what was loaded and whether a further page may be asked for.
template<typename T>
struct PagingState
{
    QList<T> items;
    bool loading = false;
    bool loadingMore = false;
    bool hasMore = true;
    int page = 1;
    std::optional<QString> error;
    // The first page (loading) is asked for again behind what is shown (see PagedLoader::refresh):
    // the list stays as it is until the page is in.
    bool refreshing = false;

    // A first page is about to be fetched: everything is forgotten.
    void beginReset()
    {
        items.clear();
        page = 1;
        hasMore = true;
        loading = true;
        loadingMore = false;
        refreshing = false;
        error.reset();
    }
    bool canLoadMore() const { return !loading && !loadingMore && !refreshing && hasMore; }
    // A further page is about to be fetched; the page to ask for.
    int beginMore()
    {
        loadingMore = true;
        error.reset();
        return page + 1;
    }
    void apply(const PagedResult<T> &result, bool reset)
    {
        if (reset)
            items.clear();
        items.append(result.items);
        page = result.page;
        hasMore = result.hasMore;
        loading = false;
        loadingMore = false;
        refreshing = false;
        error.reset();
    }
    void fail(const QString &text)
    {
        loading = false;
        loadingMore = false;
        refreshing = false;
        error = text;
    }
    // Empties the list without loading (no session).
    void clear()
    {
        items.clear();
        page = 1;
        loading = false;
        loadingMore = false;
        refreshing = false;
        hasMore = false;
        error.reset();
    }
    bool errorShown() const { return error && !error->trimmed().isEmpty() && items.isEmpty(); }
};

// The text a list screen shows for a failed load: the service's own reason, or the fallback.
QString failureText(const std::exception_ptr &error, const QString &fallback);

// Runs f on context's thread once the events already queued are handled (the layout of what was
// just shown among them), unless context is gone by then.
void afterQueuedEvents(QObject *context, std::function<void()> f);

// The loads of a paged list screen. A start over forgets the list, asks for the first page and
// ends the loads of earlier starts (their answers are dropped); a further page is asked for only
// while one may be. An answer is applied to the state; a failure keeps what was loaded and sets
// the error. Every change of the state is reported, so the screen shows it again.
//
// The next page is asked for while the list shown ends near the view's end: when the screen
// scrolls, once each page applied is laid out, and when the screen comes on screen, so a list that
// does not fill its view goes on to its next pages until it does or has no more. Only a screen on
// screen does so: one built hidden (the shell builds every section behind the splash) has no view
// to fill, and loads its first page only until it is shown. The loader is a member of its owner.
template<typename T>
class PagedLoader
{
public:
    struct Setup
    {
        // Asks for one page (counted from 1).
        std::function<QCoro::Task<PagedResult<T>>(int page)> fetch = {};
        // The error shown for a failure that has no reason of its own.
        QString failureText = {};
        // How a failure reads, for a service whose failures carry their own text; without it, the
        // reason the failure's code names, else failureText.
        std::function<QString(std::exception_ptr failure)> describeFailure = {};
        // Whether a page may be asked for now (a session, a service); without it, always.
        std::function<bool()> ready = {};
        // A page was applied to the state (the screen may read more of the answer).
        std::function<void(const PagedResult<T> &)> applied = {};
        // What the screen loads once a page is applied and shown (reset: the first page of a start
        // over); the load of the page ends with it.
        std::function<QCoro::Task<>(const PagedResult<T> &, bool reset)> followUp = {};
        // A further page failed: the screen tells it its own way (a passing notice) and the list
        // keeps no error; without it, the error is set as for a first page.
        std::function<void(std::exception_ptr failure)> moreFailed = {};
        // The state changed.
        std::function<void()> changed = {};
        // Whether the list shown ends within the distance of the view's end at which the next page
        // is asked for; without it, only loadMore asks.
        std::function<bool()> nearEnd = {};
    };

    // The loads run on behalf of owner and stop touching anything once it is gone.
    PagedLoader(const QObject *owner, Setup setup) : m_owner(owner), m_setup(std::move(setup)) { }

    // What tells whether the list's screen is on screen, and when it comes on screen (the view's):
    // without one the screen counts as always shown.
    void setPresence(ScreenPresence *presence)
    {
        m_presence = presence;
        m_presenceGiven = presence != nullptr;
        if (m_setup.nearEnd && presence)
            QObject::connect(presence, &ScreenPresence::shown, m_owner, [this] { checkNearEnd(); });
    }

    PagingState<T> &state() { return m_state; }
    const PagingState<T> &state() const { return m_state; }
    // Counts the starts (and clears): a load belongs to the one it was asked in.
    quint64 generation() const { return m_generation; }

    // Ends the loads under way, forgets the list and asks for its first page; false (the list
    // left as it is) when no page may be asked for.
    bool restart()
    {
        const std::optional<quint64> generation = beginRestart();
        if (!generation)
            return false;
        Detached::run(m_owner, load(1, true, *generation));
        return true;
    }

    // Starts over as restart does, and ends once the first page is applied (and its follow-up
    // done), has failed or was overtaken; at once when no page may be asked for.
    QCoro::Task<> reload()
    {
        const std::optional<quint64> generation = beginRestart();
        if (generation)
            co_await load(1, true, *generation);
    }

    // Asks for the first page again behind what is shown: the list stays as it is (loading and
    // refreshing, no further page asked for) until the page is in, which then takes its place, or
    // has failed, which keeps it and sets the error. Ends the loads of earlier starts, as reload
    // does, and ends as reload does; at once when no page may be asked for.
    QCoro::Task<> refresh()
    {
        const quint64 generation = ++m_generation;
        if (!ready())
            co_return;
        m_state.refreshing = true;
        m_state.loading = true;
        m_state.loadingMore = false;
        m_state.error.reset();
        changed();
        co_await load(1, true, generation);
    }

    // Asks for the next page when the list has one and nothing is loading.
    bool loadMore()
    {
        if (!m_state.canLoadMore() || !ready())
            return false;
        const int page = m_state.beginMore();
        changed();
        Detached::run(m_owner, load(page, false, m_generation));
        return true;
    }

    // The view scrolled, was laid out again or came on screen: the next page when the list shown
    // ends near it. Nothing while the screen is hidden: its view has no size of its own then.
    void checkNearEnd()
    {
        if (m_setup.nearEnd && !m_state.items.isEmpty() && m_state.canLoadMore() && onScreen() && m_setup.nearEnd())
            loadMore();
    }

    // Empties the list without loading; the answers under way are dropped.
    void clear()
    {
        ++m_generation;
        m_state.clear();
        changed();
    }

private:
    bool ready() const { return !m_setup.ready || m_setup.ready(); }
    // A presence that has gone with its view: the screen is gone too, nothing is on screen.
    bool onScreen() const { return !m_presenceGiven || (m_presence && m_presence->onScreen()); }
    std::optional<quint64> beginRestart()
    {
        const quint64 generation = ++m_generation;
        if (!ready())
            return std::nullopt;
        m_state.beginReset();
        changed();
        return generation;
    }
    void changed() const
    {
        if (m_setup.changed)
            m_setup.changed();
    }

    QCoro::Task<> load(int page, bool reset, quint64 generation)
    {
        const Guarded guard(m_owner);
        std::optional<PagedResult<T>> result;
        try {
            result = co_await guard(m_setup.fetch(page));
            // Gone (and this loader with it), or overtaken by a newer start.
            if (!result || generation != m_generation)
                co_return;
            m_state.apply(*result, reset);
            if (m_setup.applied)
                m_setup.applied(*result);
        } catch (...) {
            if (!guard || generation != m_generation)
                co_return;
            if (!reset && m_setup.moreFailed) {
                m_state.loadingMore = false;
                m_setup.moreFailed(std::current_exception());
            } else {
                m_state.fail(m_setup.describeFailure
                                 ? m_setup.describeFailure(std::current_exception())
                                 : Paging::failureText(std::current_exception(), m_setup.failureText));
            }
            changed();
            co_return;
        }
        changed();
        // A failed page is asked for again only from scrolling, so a failing service is not asked
        // in a loop.
        if (m_setup.nearEnd)
            afterQueuedEvents(const_cast<QObject *>(m_owner), [this] { checkNearEnd(); });
        if (m_setup.followUp)
            co_await m_setup.followUp(*result, reset);
    }

    const QObject *m_owner;
    QPointer<ScreenPresence> m_presence;
    bool m_presenceGiven = false;
    Setup m_setup;
    PagingState<T> m_state;
    quint64 m_generation = 0;
};

} // namespace Paging
