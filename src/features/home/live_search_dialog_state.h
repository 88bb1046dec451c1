#pragma once

#include "core/models/library_models.h"
#include "core/network/signed_request_input.h"
#include "core/time/scheduler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

// The archive query the live search asks: the API base and the query map; the titles found, or a
// failure. DesktopApiService::fetchArchiveQuery in the application; tests may put another source here.
using LiveSearchQuery = std::function<QCoro::Task<QList<QueryMediaItem>>(QString apiBase, OrderedTextMap query)>;

// The live search's state, apart from its widgets: the field's text, the pending search (260 ms
// after the last change, with at least 2 characters), the search under way, its error and the
// titles found (at most 12). Answers of a search overtaken by a newer one, or arriving once the
// dialog has closed, are dropped. changed() tells a change of the search state (a search starts,
// answers or fails, a short text clears the results); a change of the text alone does not.
class LiveSearchDialogState final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{260};
    static constexpr int kMinQueryLength = 2;
    static constexpr int kMaxResults = 12;

    LiveSearchDialogState(QString apiBase, LiveSearchQuery query, QObject *parent = nullptr);
    ~LiveSearchDialogState() override;

    // The field's text changed: the pending search is cancelled; a text of at least 2 characters
    // (trimmed) searches once the debounce has passed, a shorter one clears what was shown.
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The text trimmed, and whether it is long enough to search.
    QString query() const { return m_text.trimmed(); }
    bool canSearch() const { return query().size() >= kMinQueryLength; }

    // The dialog closed: the pending search goes, answers still on their way are dropped.
    void markClosed();
    bool closed() const { return m_closed; }

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<QueryMediaItem> &results() const { return m_results; }
    // The searches started so far; an answer counts only for the latest.
    int searchSerial() const { return m_searchSerial; }
    // Whether a search waits for its debounce.
    bool searchPending() const { return m_debounce.active(); }

    // The subtitle line of a result: the year and the IMDb rating picked out of the service's
    // subtitle, or the trimmed subtitle itself when neither is there; empty for no line.
    static QString composeMetaSubtitle(const std::optional<QString> &subtitle);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runSearch(QString query);

    QString m_apiBase;
    LiveSearchQuery m_query;
    QString m_text;
    Scheduler::Handle m_debounce;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<QueryMediaItem> m_results;
    int m_searchSerial = 0;
    bool m_closed = false;
};
