#include "untrusted_tls_server.h"

#include <httplib.h>

#include <atomic>
#include <thread>

struct UntrustedTlsServer::Impl
{
    Impl() : server(TARVIO_FIXTURES_DIR "/tls/untrusted_cert.pem", TARVIO_FIXTURES_DIR "/tls/untrusted_key.pem") { }
    httplib::SSLServer server;
    std::thread thread;
    std::atomic<int> requests{0};
};

UntrustedTlsServer::UntrustedTlsServer() : d(std::make_unique<Impl>())
{
    if (!d->server.is_valid())
        qFatal("the TLS fixture could not be loaded");
    const auto answer = [this](const httplib::Request &, httplib::Response &res) {
        // Reached only after the TLS handshake, so a client that refuses the certificate leaves
        // the count at 0.
        ++d->requests;
        res.set_content("{}", "application/json");
    };
    d->server.Get(".*", answer);
    d->server.Post(".*", answer);
    d->server.set_keep_alive_max_count(1);
    m_port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() ends only a running server, so an early destructor relies on this wait.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UntrustedTlsServer::~UntrustedTlsServer()
{
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString UntrustedTlsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

int UntrustedTlsServer::requestCount() const
{
    return d->requests.load();
}
