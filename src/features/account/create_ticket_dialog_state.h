#pragma once

#include "core/models/session.h"

#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class TicketDrafts;

// The new-ticket dialog's state, apart from its widgets: the title, the department and the request
// as typed, whether the ticket is on its way, and the notice that tells how it went. It sends the
// ticket itself and asks to close with true once the server accepted it.
class CreateTicketDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinTitleLength = 3;
    static constexpr int kMinTextLength = 10;

    CreateTicketDialogState(QString apiBase, DesktopApiService *api, Session session, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &text() const { return m_text; }
    int department() const { return m_department; }
    bool isSending() const { return m_sending; }
    // The line beside the buttons (shown trimmed).
    const std::optional<QString> &notice() const { return m_notice; }

    // What the user types (kept in the draft while there is one).
    void setTitle(const QString &title);
    void setText(const QString &text);
    void setDepartment(int department);
    // Takes what the user left in the draft, and keeps the draft up to date from now on.
    void keepDraftIn(TicketDrafts *drafts, QString key);
    // The dialog closes from its own buttons or with a sent ticket: the draft is done with.
    void dropDraft();

    // Validates and sends the ticket.
    QCoro::Task<> submit();

Q_SIGNALS:
    void changed();
    // The state set the fields itself (from a draft).
    void fieldsReset();
    // The server accepted the ticket.
    void accepted();

private:
    void saveDraft();

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    QString m_title;
    QString m_text;
    int m_department = 1;
    bool m_sending = false;
    std::optional<QString> m_notice;
    TicketDrafts *m_drafts = nullptr;
    QString m_draftKey;
};
