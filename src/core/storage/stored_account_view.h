#pragma once

#include "core/models/navigation_types.h"
#include "core/models/session.h"
#include "core/storage/persisted_state_store.h"

#include <QString>
#include <optional>

// The account view of a page pushed over the shell: the opener's (whether it held a session, its
// label) until the page has read the stored session, from then on the stored session's, read again
// whenever the page asks. A session ended or begun on another page thus shows here once the page
// looks again, whatever the opener believed when it pushed the page.
class StoredAccountView
{
public:
    StoredAccountView(bool openerHasSession, QString openerLabel);

    // Reads the stored session again; true when the session or the view changed. A home folder
    // that cannot be read keeps what is held.
    bool refresh();

    bool hasSession() const;
    // "کاربر #" and the user id with a valid session; "مهمان" once none was read; before any read
    // the opener's label.
    QString accountLabel() const;
    // The valid session as last read, none without one.
    const std::optional<Session> &session() const { return m_session; }
    bool hasRead() const { return m_read; }
    // Whether a click that leads to the section must pass the sign-in page first.
    bool needsSignInFor(Section section) const { return sectionNeedsSession(section) && !hasSession(); }

private:
    PersistedStateStore m_store;
    bool m_openerHasSession;
    QString m_openerLabel;
    std::optional<Session> m_session;
    bool m_read = false;
};
