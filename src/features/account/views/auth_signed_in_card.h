#pragma once

#include "core/models/session.h"
#include "features/account/views/auth_desktop_controls.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

// The account page's card for a signed-in user: a round avatar, "کاربر #" and the id, the expiry
// ("انقضا: " and the server's text) or "نشست کاربری فعال است", and the sign-out button.
class AuthSignedInCard : public AuthControls::Card
{
    Q_OBJECT
public:
    explicit AuthSignedInCard(const Session &session, QWidget *parent = nullptr);

    // While signing out the button reads "در حال خروج..." and has no action.
    void setLoggingOut(bool loggingOut);

Q_SIGNALS:
    void logoutRequested();

private:
    QLabel *m_user;
    QLabel *m_expiry;
    QAbstractButton *m_logout;
};
