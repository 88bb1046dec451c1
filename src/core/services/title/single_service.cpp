/*
 * Carries a title operation from the stored session to the answer's text. _caller turns the
 * session into headers, _input joins them with the query and body, and _send passes the request
 * through a leased API service. A shared service is used and left alone, while one made for the
 * send is handed back before _send returns or throws.
 */
#include "core/services/title/single_service.h"

#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/network/http_client.h"
#include "core/network/tarvio_api_client.h"

SingleService::SingleService(PersistedStateStore store, std::shared_ptr<DesktopApiService> api)
    : store(std::move(store)), api(std::move(api))
{ }

QCoro::Task<SingleService::Caller> SingleService::_caller() const
{
    const PersistedState state = co_await store.load();
    Caller caller;
    // The user id is kept even when the session is not valid, but the headers are added only for a
    // valid one. With no session the id stays 0.
    if (state.session) {
        caller.userId = state.session->userId;
        if (state.session->isValid()) {
            caller.validSession = true;
            caller.headers.append({QStringLiteral("x-qz-user-id"), QString::number(state.session->userId)});
            caller.headers.append({QStringLiteral("x-qz-session"), state.session->sessionToken});
        }
    }
    co_return caller;
}

std::shared_ptr<DesktopApiService> SingleService::OwnApi::make() const
{
    return std::make_shared<DesktopApiService>(std::make_unique<TarvioApiClient>(new HttpClient()));
}

QCoro::Task<> SingleService::OwnApi::handBack(std::shared_ptr<DesktopApiService> service) const
{
    co_await service->dispose();
}

namespace {

const SingleService::OwnApi &defaultOwnApi()
{
    // One instance serves every service without its own source; OwnApi has no fields, so sharing
    // it carries no state between operations.
    static const SingleService::OwnApi source;
    return source;
}

} // namespace

SingleService::Lease SingleService::_lease() const
{
    if (api)
        return Lease{api, false};
    return Lease{(ownApi ? *ownApi : defaultOwnApi()).make(), true};
}

QCoro::Task<> SingleService::_release(Lease lease) const
{
    if (!lease.own)
        co_return;
    // The source is kept alive by the operation's copy of the service.
    co_await (ownApi ? *ownApi : defaultOwnApi()).handBack(std::move(lease.api));
}

SingleService::Request SingleService::_input(const QString &apiBase, const Endpoint &endpoint, const Caller &caller,
                                             OrderedTextMap query, std::optional<Object> body)
{
    Request request{endpoint, apiBase, {}};
    request.parts.query = std::move(query);
    request.parts.headers = caller.headers;
    if (body)
        request.parts.bodyJson = JsonText::compact(*body);
    return request;
}

QCoro::Task<QString> SingleService::_send(Request request, Topic topic) const
{
    Lease lease = _lease();
    std::optional<QString> body;
    // A coroutine may not co_await inside a catch block, so the failure is stored here and the
    // lease is released after the block, on success and failure alike.
    std::exception_ptr error;
    try {
        body =
            co_await lease.api->send(std::move(request.endpoint), std::move(request.apiBase), std::move(request.parts));
    } catch (...) {
        error = std::current_exception();
    }
    co_await _release(std::move(lease));
    if (error) {
        // Only TarvioApiException is rethrown with the topic's text for its code; any other
        // exception leaves unchanged. The body is therefore read below only after a send that
        // succeeded.
        try {
            std::rethrow_exception(error);
        } catch (const TarvioApiException &e) {
            throw e.shownAs(FailureMessages::forTitleCode(topic, e.code));
        }
    }
    co_return *body;
}

TarvioApiException SingleService::_parseFailure(const char *code)
{
    return TarvioApiException::withFixedMessage(TarvioApiException::Kind::unreadableAnswer, code);
}
