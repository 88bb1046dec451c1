#pragma once

#include "core/models/library_models.h"
#include "core/models/title_ref.h"
#include "core/async/completion.h"
#include "features/home/live_search_dialog_state.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class DesktopApiService;

// One title found by the archive query: the service's own record.
using LiveSearchHit = QueryMediaItem;

// Opens the archive with a search text (trimmed, at least 2 characters).
using LiveSearchOpenArchive = std::function<void(QString text)>;

// The live search: a modal dialog in which the user types part of a title; 260 ms after the last
// change, with at least 2 characters, it asks the archive query and lists the first 12 titles.
// Clicking a title closes the dialog and hands the title over; Enter or the all-results button
// closes it and hands the text over. Answers for an older search are dropped.
//
// The dialog redraws when its search state changes (a search starts, answers or fails, a short
// text clears the results); typing by itself does not, so the clear button, Enter and the
// all-results button follow the text as it was at the last redraw. The search itself is a
// LiveSearchDialogState.
class LiveSearchDialog : public QWidget
{
    Q_OBJECT
public:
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

    LiveSearchDialogState &state() { return *m_state; }
    const LiveSearchDialogState &state() const { return *m_state; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void openArchive();
    void openSingle(const QueryMediaItem &hit);
    void closeDialog();
    void rebuild();
    QWidget *buildRow(const QueryMediaItem &hit);

    LiveSearchDialogState *m_state;
    OpenTitle m_onOpenTitle;
    LiveSearchOpenArchive m_onOpenArchiveSearch;
    std::function<void()> m_close;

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
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle);

// Shows the live search as an overlay of the window of context, dismissible by a click outside it
// (or Escape) over a dark barrier. The completion ends, with no value, when the dialog closes;
// callers need not wait for it. The callbacks run after the dialog has closed itself.
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, LiveSearchQuery query, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle);
