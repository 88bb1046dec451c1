#pragma once

#include "core/models/library_models.h"
#include "core/models/session.h"
#include "core/network/signed_request_input.h"
#include "core/time/scheduler.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// The release year in a result's subtitle ("سال: 1399", Persian digits read as ASCII), or none.
std::optional<QString> extractArchiveResultReleaseYear(const std::optional<QString> &subtitle);
// The IMDb rate in a result's subtitle ("IMDB: 7.5", after Persian digits became ASCII), or none.
std::optional<QString> extractArchiveResultImdbRate(const std::optional<QString> &subtitle);
// The archive query of the add-title search for a list of a kind.
OrderedTextMap addListItemQuery(UserManagedListType type, const QString &query);

// The list form's state: the title and description as typed, the kind chosen, whether the request
// is on its way and the status line. Its request's outcome is dropped once the state is gone.
class EditUserListDialogState : public QObject
{
    Q_OBJECT
public:
    EditUserListDialogState(QString apiBase, DesktopApiService *api, Session session,
                            std::optional<UserManagedList> list, QObject *parent = nullptr);

    // The form's fields as typed.
    void setTitle(const QString &title) { m_title = title; }
    void setDescription(const QString &description) { m_description = description; }
    void setType(UserManagedListType type);
    // Sends the form (a title of at least 2 characters, trimmed), creating or editing the list.
    void submit();

    // The list edited (none: a new list).
    const std::optional<UserManagedList> &list() const { return m_list; }
    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }
    UserManagedListType type() const { return m_type; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &status() const { return m_status; }

Q_SIGNALS:
    void changed();
    // The service accepted the list: the dialog closes with true.
    void saved();

private:
    QCoro::Task<> runSubmit(QString title, QString description);

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    std::optional<UserManagedList> m_list;
    QString m_title;
    QString m_description;
    UserManagedListType m_type = UserManagedListType::movies;
    bool m_saving = false;
    std::optional<QString> m_status;
};

// The add-title dialog's state: the search text, the results of the last search (360 ms after the
// last change, at least 2 characters, titles of the list's kind), the title being added and the
// message. A search answer counts only while the text still holds its query.
class AddListItemDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{360};

    AddListItemDialogState(QString apiBase, DesktopApiService *api, Session session, UserManagedList list,
                           QSet<qint64> existingPostIds, QObject *parent = nullptr);
    ~AddListItemDialogState() override;

    // The search field's text changed.
    void onSearchChanged(const QString &text);
    // A result's card or add button.
    void addItem(const QueryMediaItem &item);

    const UserManagedList &list() const { return m_list; }
    bool alreadyInList(qint64 postId) const { return m_existing.contains(postId); }
    const QString &searchText() const { return m_searchText; }
    const QList<QueryMediaItem> &results() const { return m_results; }
    bool searching() const { return m_searching; }
    const std::optional<qint64> &addingPostId() const { return m_addingPostId; }
    const std::optional<QString> &message() const { return m_message; }

Q_SIGNALS:
    void changed();
    // The title was added: the dialog closes with true.
    void added();

private:
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<> runAdd(QueryMediaItem item);

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    UserManagedList m_list;
    QSet<qint64> m_existing;
    QString m_searchText;
    QList<QueryMediaItem> m_results;
    Scheduler::Handle m_debounce;
    bool m_searching = false;
    std::optional<qint64> m_addingPostId;
    std::optional<QString> m_message;
};
