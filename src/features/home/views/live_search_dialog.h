#pragma once

#include "core/network/signed_request_input.h"
#include "core/time/scheduler.h"
#include "core/models/library_models.h"
#include "core/models/title_ref.h"
#include "core/async/completion.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class DesktopApiService;

// One title found by the archive query: the service's own record.
using LiveSearchHit = QueryMediaItem;

// The archive query the dialog asks: the API base and the query map; the titles found, or a failure.
// DesktopApiService::fetchArchiveQuery in the application; tests may put another source here.
using LiveSearchQuery = std::function<QCoro::Task<QList<QueryMediaItem>>(QString apiBase, OrderedTextMap query)>;
// Opens the archive with a search text (trimmed, at least 2 characters).
using LiveSearchOpenArchive = std::function<void(QString text)>;

// The live search: a modal dialog in which the user types part of a title; 260 ms after the last
// change, with at least 2 characters, it asks the archive query and lists the first 12 titles.
// Clicking a title closes the dialog and hands the title over; Enter or the all-results button
// closes it and hands the text over. Answers for an older search are dropped.
//
// The dialog redraws when its search state changes (a search starts, answers or fails, a short
// text clears the results); typing by itself does not, so the clear button, Enter and the
// all-results button follow the text as it was at the last redraw.
class LiveSearchDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{260};
    static constexpr int kMinQueryLength = 2;
    static constexpr int kMaxResults = 12;

    LiveSearchDialog(QString apiBase, LiveSearchQuery query, OpenTitle onOpenTitle,
                     LiveSearchOpenArchive onOpenArchiveSearch, QWidget *parent = nullptr);
    ~LiveSearchDialog() override;

    // How the dialog closes itself (the overlay that holds it); without one it hides.
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    // The dialog was closed from outside (its barrier): nothing more is searched or handed over.
    void markClosed();

    // The dialog's box inside a window of the given size: at most 760 wide and 620 high, at least
    // 250 high, 18 from the sides and 24 from the top and bottom.
    static QRect boxFor(const QRect &window);

    // The subtitle line of a result: the year and the IMDb rating picked out of the service's
    // subtitle, or the trimmed subtitle itself when neither is there; empty for no line.
    static QString composeMetaSubtitle(const std::optional<QString> &subtitle);

    // The query as typed, and whether it is long enough to search.
    QString query() const;
    bool canSearch() const { return query().size() >= kMinQueryLength; }
    // For tests: the search's state, and the searches sent so far (the debounce fires them on the
    // clock, before any request reaches the server).
    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QueryMediaItem> &results() const { return m_results; }
    int searchSerial() const { return m_searchSerial; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onQueryChanged();
    QCoro::Task<> runSearch(QString query);
    void openArchive();
    void openSingle(const QueryMediaItem &hit);
    void closeDialog();
    void rebuild();
    QWidget *buildRow(const QueryMediaItem &hit);

    QString m_apiBase;
    LiveSearchQuery m_query;
    OpenTitle m_onOpenTitle;
    LiveSearchOpenArchive m_onOpenArchiveSearch;
    std::function<void()> m_close;

    Scheduler::Handle m_debounce;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<QueryMediaItem> m_results;
    int m_searchSerial = 0;
    bool m_closed = false;
    bool m_focusAsked = false;
    // Whether Enter opens the archive (as of the last redraw).
    bool m_submitEnabled = false;

    QLineEdit *m_input = nullptr;
    QWidget *m_searchIcon = nullptr;
    QWidget *m_inputSpinner = nullptr;
    QWidget *m_clearButton = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPushButton *m_archiveButton = nullptr;
};

// Shows the live search as an overlay of the window of context, searching through the opener's
// service (which must outlive the dialog; the dialog neither makes nor disposes it). See below.
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, DesktopApiService *api, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle);

// The same for an opener without a service of its own: the searches go through a service that
// lives as long as the dialog or its last search still under way, whichever ends later.
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, QWidget *context, LiveSearchOpenArchive onOpenArchiveSearch,
                                             OpenTitle onOpenTitle);

// Shows the live search as an overlay of the window of context, dismissible by a click outside it
// (or Escape) over a dark barrier. The completion ends, with no value, when the dialog closes;
// callers need not wait for it. The callbacks run after the dialog has closed itself.
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, LiveSearchQuery query, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle);
