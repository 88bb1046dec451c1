/*
 * Answers from the opener's word until the first successful read sets m_read, which nothing
 * resets.
 */
#include "core/storage/stored_account_view.h"

#include <utility>

StoredAccountView::StoredAccountView(bool openerHasSession, QString openerLabel)
    : m_openerHasSession(openerHasSession), m_openerLabel(std::move(openerLabel))
{ }

bool StoredAccountView::refresh()
{
    std::optional<Session> read;
    try {
        read = m_store.loadNow().session;
    } catch (...) {
        return false;
    }
    // An invalid session counts as none, so session() does not hand one out.
    if (read && !read->isValid())
        read.reset();
    // Taken before the members change: a first read that finds no session still turns the opener's
    // label into the guest label.
    const bool hadSession = hasSession();
    const QString hadLabel = accountLabel();
    const bool changed = read != m_session;
    m_session = std::move(read);
    m_read = true;
    return changed || hadSession != hasSession() || hadLabel != accountLabel();
}

bool StoredAccountView::hasSession() const
{
    return m_session ? true : !m_read && m_openerHasSession;
}

QString StoredAccountView::accountLabel() const
{
    if (m_session)
        return QStringLiteral("کاربر #") + QString::number(m_session->userId);
    return m_read ? QStringLiteral("مهمان") : m_openerLabel;
}
