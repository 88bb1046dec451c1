#pragma once

#include <QString>
#include <memory>

// An https server on 127.0.0.1 whose certificate nobody trusts (self-signed, for 127.0.0.1), as a
// TLS interceptor looks to the client. Every request that gets through the handshake is answered
// 200 with "{}" and counted; a client that checks certificates never gets that far.
class UntrustedTlsServer
{
public:
    UntrustedTlsServer();
    ~UntrustedTlsServer();
    UntrustedTlsServer(const UntrustedTlsServer &) = delete;
    UntrustedTlsServer &operator=(const UntrustedTlsServer &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const;
    // Requests that completed a handshake.
    int requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_port = 0;
};
