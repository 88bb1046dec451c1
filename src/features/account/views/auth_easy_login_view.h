#pragma once

#include "features/account/auth_desktop_screen_state.h"

#include <QWidget>

class QLabel;
class AuthQrSquare;
class AuthQrMetaLine;
namespace AuthControls {
class SecondaryButton;
}

// The account page's QR easy login: the state's offer shown as a QR code with its address and its
// code, the status line and the lifetime left; the back, copy and reload buttons hand the user's
// choice to the state, which counts the lifetime down, fetches new offers and polls the server.
class AuthEasyLoginView : public QWidget
{
    Q_OBJECT
public:
    explicit AuthEasyLoginView(AuthDesktopScreenState &state, QWidget *parent = nullptr);

private:
    void rebuild();
    void copyText(const QString &text, const QString &message);

    AuthDesktopScreenState &m_state;
    AuthQrSquare *m_square;
    QLabel *m_statusLine;
    QLabel *m_lifetime;
    AuthQrMetaLine *m_addressLine;
    AuthQrMetaLine *m_codeLine;
    AuthControls::SecondaryButton *m_reload;
};
