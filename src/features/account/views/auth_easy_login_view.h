#pragma once

#include "core/models/session.h"
#include "core/time/scheduler.h"
#include "features/account/views/auth_flow_host.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

#include <QCoroTask>

class QLabel;
class AuthQrSquare;
class AuthQrMetaLine;
namespace AuthControls {
class SecondaryButton;
}

// The account page's QR easy login: it fetches an offer (an address to encode, a short code, a
// token and a lifetime), shows the address as a QR code with the address and the code, counts
// the lifetime down every second and fetches a new offer when it runs out, and asks the server
// every 5 s whether another device has confirmed it. A confirmation hands the session to the page.
class AuthEasyLoginView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPollInterval{5};
    static constexpr std::chrono::seconds kCountdownTick{1};

    // Called with the session (and the answer's message, or the default success text) once the
    // offer is confirmed; completes when the page has handed it to the shell.
    using Confirmed = std::function<QCoro::Task<>(Session session, QString message)>;

    AuthEasyLoginView(AuthFlowHost host, Confirmed onConfirmed, QWidget *parent = nullptr);
    ~AuthEasyLoginView() override;

    // The QR view is shown: fetch an offer. stop() leaves it: both timers stop and late answers
    // change nothing.
    void start();
    void stop();
    bool active() const { return m_active; }

    QCoro::Task<> loadQr();
    QCoro::Task<> pollQrCheck();

    // For tests: whether the offer is being fetched, the offer's address and code, the seconds left,
    // whether a check is on its way, whether the countdown and the polling run, and whether the
    // square holds a QR image (drawn or run on the clock, not held by a widget a test could read).
    bool loading() const { return m_loading; }
    QString qrUrl() const { return m_url; }
    QString qrCode() const { return m_code; }
    int secondsLeft() const { return m_secondsLeft; }
    bool pollInFlight() const { return m_pollInFlight; }
    bool countdownRunning() const { return m_countdown.active(); }
    bool pollingRunning() const { return m_pollTimer.active(); }
    // Whether the square shows a QR image now (for any address that is not blank).
    bool showsQrImage() const;

Q_SIGNALS:
    void backRequested();

private:
    void startCountdown();
    void startPolling();
    void stopFlow();
    void rebuild();
    void copyText(const QString &text, const QString &message);

    AuthFlowHost m_host;
    Confirmed m_onConfirmed;
    bool m_active = false;
    QString m_url;
    QString m_code;
    QString m_token;
    QString m_status;
    int m_secondsLeft = 0;
    bool m_loading = false;
    bool m_pollInFlight = false;
    // Raised by stop(): a poll that started before answers into nothing, even after a return.
    quint64 m_flowGeneration = 0;
    Scheduler::Handle m_countdown;
    Scheduler::Handle m_pollTimer;

    AuthQrSquare *m_square;
    QLabel *m_statusLine;
    QLabel *m_lifetime;
    AuthQrMetaLine *m_addressLine;
    AuthQrMetaLine *m_codeLine;
    AuthControls::SecondaryButton *m_reload;
};
