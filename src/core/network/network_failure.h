#pragma once

#include <QNetworkReply>
#include <QString>

// How a reply that ended without an answer failed, read from the network layer's error code. Every
// client of ours that reads replies (the API client, the updater's download, the file downloads) takes
// the kind from here, so one failure is never a broken connection to one and a bad answer to another.
enum class NetworkFailureKind {
    // The connection could not be made or was lost: no host, refused, reset or closed, timed out,
    // no network, a proxy that failed.
    Socket,
    // The peer spoke, but not HTTP the client can use (a bad answer, too many or insecure redirects).
    Protocol,
    // The secure connection could not be made (most often a certificate that is not trusted).
    Tls,
    // Ended on our side.
    Aborted,
    // Anything else (such codes come with an answer's status, which decides).
    Other,
};

struct NetworkFailure
{
    NetworkFailureKind kind = NetworkFailureKind::Other;
    // A short plain description for the codes the downloads word apart ("failed host lookup",
    // "connection refused", "connection timed out", "handshake failed", "connection closed"); empty
    // for the others, whose reply's own error text describes them.
    QString description;
};

NetworkFailure networkFailureOf(QNetworkReply::NetworkError error);
