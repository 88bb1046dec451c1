/*
 * Reads the stored session once at construction, without a signal, and later signals only when a
 * reread changed something.
 */
#include "features/browse/single_archive_screen_state.h"

#include <utility>

SingleArchiveScreenState::SingleArchiveScreenState(bool openerHasSession, QString openerLabel, QObject *parent)
    : QObject(parent), m_account(openerHasSession, std::move(openerLabel))
{
    m_account.refresh();
}

void SingleArchiveScreenState::refreshSession()
{
    if (m_account.refresh())
        Q_EMIT changed();
}
