#pragma once

#include "core/models/session.h"
#include "ui/navigation/screen_context.h"
#include "features/account/requests_desktop_screen_state.h"
#include "core/models/support_models.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class PanelActionButton;
class PanelTextField;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class WidthFittedScrollArea;
namespace ListScreenParts {
class CardGrid;
class ScreenPages;
class CloseMark;
} // namespace ListScreenParts

// What the user panel hands its content requests part.
struct RequestsDesktopScreenParams
{
    // The panel's context: the API base, the shell's service (not owned), the session and the
    // navigator its sign-in requests and title pages go to.
    ScreenContext context;
};

// How a request's review status reads: the badge, the flow label and the tone.
struct RequestStatusStyle
{
    QString badge;
    QString flow;
    // 1 success, 2 error, else warning.
    int tone = 0;
};
RequestStatusStyle requestStatusStyle(int status);
// "IMDB" for an id that, trimmed and in lower case, begins with "tt"; "شناسه" otherwise.
QString requestCodeLabel(const QString &id);
// The colour of a dialog's status line: warning while under way, success for a success, else error.
QColor requestStatusLineColor(const QString &text);

// The user's content requests: cards of the titles they asked the service to add, each with its
// review status, 16 a page, the next page asked for while the list ends within 650 px of the
// view's end (scrolled there, or not filling the view yet); and the dialog in which a new request is made from an IMDb search.
class RequestsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoadMoreDistance = 650;

    explicit RequestsDesktopScreen(RequestsDesktopScreenParams params, QWidget *parent = nullptr);

    // The host rebuilt the screen: it starts over when the trimmed base, the user or the token differ.
    void setParams(RequestsDesktopScreenParams params);
    const RequestsDesktopScreenParams &params() const { return m_params; }
    RequestsDesktopScreenState &state() { return *m_state; }

    // Cards side by side for an available width: 3 from 1,500 px, 2 from 980 px, else 1.
    static int columnsFor(int width);

    // The new-request flow (what "ثبت درخواست جدید" runs).
    void openCreateDialog();

private:
    static RequestsStateParams stateParams(const RequestsDesktopScreenParams &params);
    QCoro::Task<> runCreateDialog();
    void rebuild();
    void syncCards();

    RequestsDesktopScreenParams m_params;
    RequestsDesktopScreenState *m_state;
    quint64 m_cardsVersion = ~quint64(0);

    ListScreenParts::ScreenPages *m_pages = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QWidget *m_listPage = nullptr;
    WidthFittedScrollArea *m_scroll = nullptr;
    ListScreenParts::CardGrid *m_grid = nullptr;
    QWidget *m_moreSpinner = nullptr;
};

// The new-request dialog: an IMDb title search (420 ms after the last change, at least 2
// characters), a choice among the results and the request for the chosen title. It closes with
// true once a request was accepted and with false from its close and cancel controls.
class CreateRequestDialog final : public QWidget
{
    Q_OBJECT
public:
    CreateRequestDialog(QString apiBase, DesktopApiService *api, Session session, QWidget *parent = nullptr);

    CreateRequestDialogState &state() { return *m_state; }
    // The request is on its way.
    bool requestUnderWay() const { return m_state->submitting(); }

    // Its box in a window of a size: the width − 56 held to 320 … 920, the height − 48 to 460 … 760.
    static QSize boxFor(const QSize &window);

private:
    void close(bool answer);
    void rebuild();

    CreateRequestDialogState *m_state;

    PanelTextField *m_search = nullptr;
    QWidget *m_selectedBox = nullptr;
    QLabel *m_selectedName = nullptr;
    QWidget *m_selectedChips = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_areaText = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QLabel *m_statusLine = nullptr;
    PanelActionButton *m_send = nullptr;
    PanelActionButton *m_cancel = nullptr;
    ListScreenParts::CloseMark *m_close = nullptr;
};
