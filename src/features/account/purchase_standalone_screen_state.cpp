#include "features/account/purchase_standalone_screen_state.h"

#include <utility>

PurchaseStandaloneScreenState::PurchaseStandaloneScreenState(bool openerHasSession, QString openerLabel,
                                                             std::optional<Session> openerSession, QObject *parent)
    : QObject(parent), m_account(openerHasSession, std::move(openerLabel)), m_openerSession(std::move(openerSession))
{
    m_account.refresh();
}

void PurchaseStandaloneScreenState::refreshSession()
{
    if (m_account.refresh())
        Q_EMIT changed();
}

std::optional<Session> PurchaseStandaloneScreenState::sectionSession() const
{
    return m_account.hasRead() ? m_account.session() : m_openerSession;
}

PurchaseStandaloneScreenState::HandOff PurchaseStandaloneScreenState::handOffForSection(Section section)
{
    if (section == Section::purchase)
        return HandOff::nothing;
    refreshSession();
    // A section of the user's own data without a session would be the shell's sign-in page, which
    // the return to the shell would close again at once: the sign-in is offered here instead.
    return m_account.needsSignInFor(section) ? HandOff::signIn : HandOff::section;
}

PurchaseStandaloneScreenState::HandOff PurchaseStandaloneScreenState::handOffForAccount()
{
    refreshSession();
    return m_account.hasSession() ? HandOff::section : HandOff::signIn;
}
