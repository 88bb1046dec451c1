/*
 * Sorts the network layer's error codes into a few failure kinds with one stateless switch, so a
 * code gets the same kind and wording wherever it is looked up. Codes grouped under one return
 * cannot be told apart by the result.
 */
#include "core/network/network_failure.h"

NetworkFailure networkFailureOf(QNetworkReply::NetworkError error)
{
    using K = NetworkFailureKind;
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return {K::Socket, QStringLiteral("failed host lookup")};
    case QNetworkReply::ConnectionRefusedError:
        return {K::Socket, QStringLiteral("connection refused")};
    case QNetworkReply::TimeoutError:
        return {K::Socket, QStringLiteral("connection timed out")};
    // The network layer reports a reset and a close alike, and a peer that speaks no HTTP as a close.
    case QNetworkReply::RemoteHostClosedError:
        return {K::Socket, QStringLiteral("connection closed")};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        // Proxy failures count as lost connections but carry no wording, so "connection refused"
        // is said only of the host itself.
        return {K::Socket, QString()};
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {K::Protocol, QString()};
    case QNetworkReply::SslHandshakeFailedError:
        return {K::Tls, QStringLiteral("handshake failed")};
    case QNetworkReply::OperationCanceledError:
        return {K::Aborted, QString()};
    // NoError lands here too, as do codes made from an HTTP status such as 404, so Other alone
    // does not prove that no answer came.
    default:
        return {K::Other, QString()};
    }
}
