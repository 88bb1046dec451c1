#pragma once

#include "core/network/signed_request_input.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// News that the session a call carried is dead.
struct SessionInvalidationSignal
{
    QString sessionToken;
    std::optional<qint64> userId;
    std::optional<QString> message;
};
Q_DECLARE_METATYPE(SessionInvalidationSignal)

// One broadcast channel for the life of the process. Delivery is asynchronous (queued on the event
// loop) and keeps nothing: a listener receives only what is emitted after it started listening.
class SessionInvalidationBus : public QObject
{
    Q_OBJECT
public:
    // Drops a signal whose token is blank.
    static void emitSignal(const SessionInvalidationSignal &signal);
    // Listens until context is destroyed; the returned connection can be disconnected earlier.
    static QMetaObject::Connection listen(const QObject *context,
                                          std::function<void(const SessionInvalidationSignal &)> listener);
    static SessionInvalidationBus *stream();

Q_SIGNALS:
    void invalidated(const SessionInvalidationSignal &signal);

private:
    SessionInvalidationBus() = default;
};

// Decides from an answer whether the session it was sent with is dead. Never fails.
namespace SessionInvalidationDetector {

bool isSessionInvalidResponse(const QString &text, int status);
// The wider rule of the session probe.
bool shouldInvalidateFromProbeResponse(const QString &text, int status);
std::optional<QString> extractMessage(const QString &text);
QString extractHeaderToken(const OrderedTextMap &headers);
std::optional<qint64> extractHeaderUserId(const OrderedTextMap &headers);
// Exact name first, then without regard to case; empty when absent.
QString headerValue(const OrderedTextMap &headers, const QString &name);

// The rule's parts, which the probe and the home shell also read.
bool hasStrongSessionInvalidMarker(const QString &text);
bool looksLikeInvalidSessionMessage(const QString &text);
bool looksLikeLoginRequiredMessage(const QString &text);
bool hasFalseFlag(const QString &text);

} // namespace SessionInvalidationDetector
