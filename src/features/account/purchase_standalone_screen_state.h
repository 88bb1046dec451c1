#pragma once

#include "core/models/navigation_types.h"
#include "core/models/session.h"
#include "core/storage/stored_account_view.h"

#include <QObject>
#include <QString>
#include <optional>

// The purchase page's own state, apart from the section it hosts: its sidebar's account view and
// the session the hosted section acts for. Both follow the stored session, read when the page is
// made, whenever it comes back into view and before it acts on a sidebar click: a sign-in made
// from the page shows the account, and the section pays for it.
class PurchaseStandaloneScreenState : public QObject
{
    Q_OBJECT
public:
    // What the hand-off of a sidebar click is, for the session read again at the click.
    enum class HandOff {
        nothing, // the purchase destination: the page is shown already
        section, // the shell shows the section, the pages over it close
        signIn, // the opener's sign-in action, the page stays
    };

    // The opener's account view, and the session it passed (used only until the stored one is read).
    PurchaseStandaloneScreenState(bool openerHasSession, QString openerLabel, std::optional<Session> openerSession,
                                  QObject *parent = nullptr);

    // Reads the stored session again; emits changed() when the view or the section's session changed.
    void refreshSession();

    bool hasSession() const { return m_account.hasSession(); }
    QString accountLabel() const { return m_account.accountLabel(); }
    // The session the purchase section acts for: the stored one as last read (none: the section
    // looks for itself), the opener's before the store could be read.
    std::optional<Session> sectionSession() const;

    // A sidebar destination (or the play-settings shortcut), and the account tile (the user panel).
    HandOff handOffForSection(Section section);
    HandOff handOffForAccount();

Q_SIGNALS:
    void changed();

private:
    StoredAccountView m_account;
    std::optional<Session> m_openerSession;
};
