#pragma once

#include "core/models/session.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class TicketDrafts;
class PanelActionButton;
class PanelTextField;
class QLabel;
class QAbstractButton;

// The dialog in which the user opens a support ticket: a title, a department and the request.
// It sends the ticket itself and closes with true once the server accepted it; the close and
// cancel buttons answer false, a click on the backdrop nothing. It opens empty with department 1,
// or with what the user left in it when the dialog went with the session (keepDraftIn).
class CreateTicketDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 920;
    static constexpr int kMinTitleLength = 3;
    static constexpr int kMinTextLength = 10;

    CreateTicketDialog(QString apiBase, DesktopApiService *api, Session session, QWidget *parent = nullptr);

    QCoro::Task<> submit();
    // Fills the dialog from the user's draft and keeps the draft up to date while the user types;
    // closing the dialog from its own buttons, or sending the ticket, drops the draft.
    void keepDraftIn(TicketDrafts *drafts, QString key);

    void setDepartment(int department);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // For tests: the department chosen, whether the ticket is on its way, the notice as held and
    // its colour (the line is shown trimmed, in a painted tone), and the dialog's controls (the
    // dialog sits in an overlay; the tests drive it through them).
    int department() const { return m_department; }
    bool isSending() const { return m_sending; }
    std::optional<QString> notice() const { return m_notice; }
    // The notice's colour now (ARGB).
    QRgb noticeColor() const;
    PanelTextField *titleField() const { return m_title; }
    PanelTextField *textField() const { return m_text; }
    PanelActionButton *sendButton() const { return m_send; }
    PanelActionButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }

private:
    void close(bool answer);
    void render();
    void saveDraft();

    QString m_apiBase;
    DesktopApiService *m_api;
    Session m_session;
    int m_department = 1;
    bool m_sending = false;
    std::optional<QString> m_notice;
    TicketDrafts *m_drafts = nullptr;
    QString m_draftKey;

    PanelTextField *m_title;
    PanelTextField *m_text;
    QList<QAbstractButton *> m_chips;
    PanelActionButton *m_send;
    PanelActionButton *m_cancel;
    QAbstractButton *m_close;
    QLabel *m_noticeLabel;
};
