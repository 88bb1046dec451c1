/*
 * Shows the user's payments page by page through a paged loader that calls back into this object
 * to fetch a page, to learn whether it may ask at all and to pass changes on as changed(). The
 * callbacks read m_params when they run, so replaced parameters serve the next fetch while the
 * loader itself stays.
 */
#include "features/account/payment_history_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "core/models/session_key.h"

PaymentHistoryDesktopScreenState::PaymentHistoryDesktopScreenState(PaymentHistoryStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)),
      m_loader(this,
               {.fetch =
                    [this](int page) {
                        // Dereferences both the service and the session, so it needs hasSession()
                        // to hold, which .ready reports to the loader.
                        return m_params.api->fetchPaymentHistory(m_params.apiBase, page, *m_params.session);
                    },
                .failureText = QStringLiteral("خطا در دریافت سوابق پرداخت"),
                .ready = [this] { return hasSession(); },
                // A refused or unreadable first page shows why, with a retry; an accepted
                // empty one shows the "nothing yet" text even when the server said
                // something ("done") with it.
                .applied =
                    [this](const PagedResult<PaymentHistoryRecord> &result) {
                        if (m_loader.state().items.isEmpty() && result.refused
                            && !result.message.value_or(QString()).trimmed().isEmpty())
                            m_loader.state().error = result.message;
                    },
                .changed = [this] { Q_EMIT changed(); }})
{ }

PaymentHistoryDesktopScreenState::~PaymentHistoryDesktopScreenState() = default;

void PaymentHistoryDesktopScreenState::setPresence(ScreenPresence *presence)
{
    m_loader.setPresence(presence);
}

void PaymentHistoryDesktopScreenState::setParams(PaymentHistoryStateParams params)
{
    // Compared before the move replaces m_params. The new parameters are kept even when the keys
    // match.
    const bool changed = SessionKey::of(params) != SessionKey::of(m_params);
    m_params = std::move(params);
    if (changed)
        bootstrap();
}

bool PaymentHistoryDesktopScreenState::hasSession() const
{
    return m_params.session && m_params.session->isValid() && m_params.api;
}

void PaymentHistoryDesktopScreenState::bootstrap()
{
    // When no load begins, the rows of the previous session must not stay on show.
    if (!m_loader.restart())
        m_loader.clear();
}

void PaymentHistoryDesktopScreenState::retry()
{
    m_loader.restart();
}

void PaymentHistoryDesktopScreenState::handleScroll(int remaining)
{
    // 599 px left asks for a page, 600 does not.
    if (m_loader.state().canLoadMore() && remaining < kScrollThreshold)
        m_loader.loadMore();
}
