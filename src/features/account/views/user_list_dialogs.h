#pragma once

#include "core/models/session.h"
#include "core/network/signed_request_input.h"
#include "core/time/scheduler.h"
#include "core/models/library_models.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class PanelActionButton;
class PanelTextField;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
namespace ListScreenParts {
class CloseMark;
}

// The dialogs of the user's lists screen: creating or editing a list, adding a title to a list, and
// confirming a list's deletion. Each is shown as a panel dialog and answers true only after its
// request succeeded (the screen then reloads); false from its close and cancel controls.

// The release year in a result's subtitle ("سال: 1399", Persian digits read as ASCII), or none.
std::optional<QString> extractArchiveResultReleaseYear(const std::optional<QString> &subtitle);
// The IMDb rate in a result's subtitle ("IMDB: 7.5", after Persian digits became ASCII), or none.
std::optional<QString> extractArchiveResultImdbRate(const std::optional<QString> &subtitle);
// The archive query of the add-title search for a list of a kind.
OrderedTextMap addListItemQuery(UserManagedListType type, const QString &query);

// Creates a list (without one) or edits the given list: title, description and kind.
class EditUserListDialog final : public QWidget
{
    Q_OBJECT
public:
    EditUserListDialog(QString apiBase, DesktopApiService *api, Session session, std::optional<UserManagedList> list,
                       QWidget *parent = nullptr);

    void setType(UserManagedListType type);
    void submit();

    // For tests: whether the list's request is on its way, the title field, the kind chosen and
    // the status as held (the kind chips are painted; the status line shows it trimmed).
    bool saving() const { return m_saving; }
    PanelTextField *titleField() const { return m_title; }
    UserManagedListType type() const { return m_type; }
    std::optional<QString> status() const { return m_status; }

private:
    QCoro::Task<> runSubmit(QString title, QString description);
    void rebuild();

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    std::optional<UserManagedList> m_list;
    UserManagedListType m_type = UserManagedListType::movies;
    bool m_saving = false;
    std::optional<QString> m_status;

    PanelTextField *m_title = nullptr;
    PanelTextField *m_description = nullptr;
    QWidget *m_movieChip = nullptr;
    QWidget *m_seriesChip = nullptr;
    QLabel *m_statusLine = nullptr;
    ListScreenParts::CloseMark *m_close = nullptr;
    PanelActionButton *m_save = nullptr;
    PanelActionButton *m_cancel = nullptr;
};

// Searches the catalogue (360 ms after the last change, at least 2 characters, titles of the list's
// kind) and adds one title to the list.
class AddListItemDialog final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{360};

    AddListItemDialog(QString apiBase, DesktopApiService *api, Session session, UserManagedList list,
                      QSet<qint64> existingPostIds, QWidget *parent = nullptr);
    ~AddListItemDialog() override;

    void addItem(const QueryMediaItem &item);

    // For tests: the title whose addition is on its way, the search field, the results as found,
    // whether a search runs and the message as held (the dialog sits in an overlay; the results
    // are cards without their data).
    std::optional<qint64> addingPostId() const { return m_addingPostId; }
    PanelTextField *searchField() const { return m_search; }
    const QList<QueryMediaItem> &results() const { return m_results; }
    bool searching() const { return m_searching; }
    std::optional<QString> message() const { return m_message; }

private:
    void onSearchChanged(const QString &text);
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<> runAdd(QueryMediaItem item);
    void rebuild();

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    UserManagedList m_list;
    QSet<qint64> m_existing;
    QList<QueryMediaItem> m_results;
    Scheduler::Handle m_debounce;
    bool m_searching = false;
    std::optional<qint64> m_addingPostId;
    std::optional<QString> m_message;

    ListScreenParts::CloseMark *m_close = nullptr;
    PanelTextField *m_search = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_areaText = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QLabel *m_messageLine = nullptr;
};

// "حذف " and the list's title, the warning, and the delete and cancel buttons.
class ConfirmDeleteListDialog final : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmDeleteListDialog(const UserManagedList &list, QWidget *parent = nullptr);
};
