#pragma once

#include "core/models/session.h"
#include "features/account/create_ticket_dialog_state.h"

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

    CreateTicketDialog(QString apiBase, DesktopApiService *api, Session session, QWidget *parent = nullptr);

    CreateTicketDialogState &state() { return *m_state; }
    // The ticket is on its way.
    bool requestUnderWay() const { return m_state->isSending(); }
    // Fills the dialog from the user's draft and keeps the draft up to date while the user types;
    // closing the dialog from its own buttons, or sending the ticket, drops the draft.
    void keepDraftIn(TicketDrafts *drafts, QString key) { m_state->keepDraftIn(drafts, std::move(key)); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void close(bool answer);
    void render();
    void fillFields();

    CreateTicketDialogState *m_state;
    PanelTextField *m_title;
    PanelTextField *m_text;
    QList<QAbstractButton *> m_chips;
    PanelActionButton *m_send;
    PanelActionButton *m_cancel;
    QAbstractButton *m_close;
    QLabel *m_noticeLabel;
};
