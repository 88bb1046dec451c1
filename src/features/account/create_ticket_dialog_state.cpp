/*
 * Keeps a new ticket's fields in step with a stored draft and sends them as one request. Once
 * keepDraftIn() has attached a draft, each setter writes all three values through to it. submit()
 * works on trimmed copies and reports refusals and failures through the notice and changed(),
 * acceptance through accepted().
 */
#include "features/account/create_ticket_dialog_state.h"

#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "features/account/rules/ticket_drafts.h"

CreateTicketDialogState::CreateTicketDialogState(QString apiBase, DesktopApiService *api, Session session,
                                                 QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(api), m_session(std::move(session))
{ }

void CreateTicketDialogState::setTitle(const QString &title)
{
    m_title = title;
    saveDraft();
}

void CreateTicketDialogState::setText(const QString &text)
{
    m_text = text;
    saveDraft();
}

void CreateTicketDialogState::setDepartment(int department)
{
    m_department = department;
    saveDraft();
    Q_EMIT changed();
}

void CreateTicketDialogState::keepDraftIn(TicketDrafts *drafts, QString key)
{
    // The fields are assigned directly, not through the setters, which would save a half-loaded
    // mix if a draft were already attached.
    const TicketDrafts::Draft draft = drafts->draft(key);
    m_title = draft.ticketTitle;
    m_text = draft.ticketText;
    m_department = draft.ticketDepartment;
    m_drafts = drafts;
    m_draftKey = std::move(key);
    Q_EMIT fieldsReset();
    Q_EMIT changed();
}

void CreateTicketDialogState::dropDraft()
{
    if (m_drafts)
        m_drafts->clearNewTicket(m_draftKey);
    // Detached after the clearing, so a later setter cannot write the dropped draft back.
    m_drafts = nullptr;
}

void CreateTicketDialogState::saveDraft()
{
    if (m_drafts)
        m_drafts->setNewTicket(m_draftKey, m_title, m_text, m_department);
}

QCoro::Task<> CreateTicketDialogState::submit()
{
    if (m_sending)
        co_return;
    const QString title = m_title.trimmed();
    const QString text = m_text.trimmed();
    // Measured after trimming: "  ab " counts as 2 and is refused.
    if (title.size() < kMinTitleLength) {
        m_notice = QStringLiteral("عنوان تیکت باید حداقل ۳ کاراکتر باشد.");
        Q_EMIT changed();
        co_return;
    }
    if (text.size() < kMinTextLength) {
        m_notice = QStringLiteral("متن پیام را کمی کامل\u200Cتر بنویس.");
        Q_EMIT changed();
        co_return;
    }
    m_sending = true;
    m_notice = QStringLiteral("در حال ارسال تیکت...");
    Q_EMIT changed();
    const Guarded guard(this);
    std::optional<SimpleActionResult> result;
    try {
        result = co_await guard(m_api->createSupportTicket(m_apiBase, m_department, text, m_session, title));
    } catch (...) {
        // The guard is asked before any member is touched, as the state may have gone during the
        // request.
        if (!guard)
            co_return;
        m_sending = false;
        m_notice = desktopFriendlyError(std::current_exception(), QStringLiteral("ارسال تیکت ناموفق بود."));
        Q_EMIT changed();
        co_return;
    }
    if (!result)
        co_return;
    if (!result->ok) {
        m_sending = false;
        const QString message = result->message.value_or(QString()).trimmed();
        m_notice = message.isEmpty() ? QStringLiteral("ارسال تیکت ناموفق بود.") : message;
        Q_EMIT changed();
        co_return;
    }
    // m_sending stays raised here, so another submit() returns at once and the accepted ticket is
    // not sent twice.
    Q_EMIT accepted();
}
