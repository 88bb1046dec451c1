#pragma once

#include "core/models/navigation_types.h"
#include "core/storage/stored_account_view.h"

#include <QObject>
#include <QString>

// The title page's archive page's own state, apart from the archive it hosts: its sidebar's account
// view. It follows the stored session, read when the page is made, whenever it comes back into view
// and before the page acts on an account or sidebar click, so that a session ended or begun on
// another page leads the click to the sign-in page or to the section asked for.
class SingleArchiveScreenState : public QObject
{
    Q_OBJECT
public:
    SingleArchiveScreenState(bool openerHasSession, QString openerLabel, QObject *parent = nullptr);

    // Reads the stored session again; emits changed() when the account view changed.
    void refreshSession();

    bool hasSession() const { return m_account.hasSession(); }
    QString accountLabel() const { return m_account.accountLabel(); }
    // Whether a click that leads to the section must pass the sign-in page first.
    bool needsSignInFor(Section section) const { return m_account.needsSignInFor(section); }

Q_SIGNALS:
    void changed();

private:
    StoredAccountView m_account;
};
