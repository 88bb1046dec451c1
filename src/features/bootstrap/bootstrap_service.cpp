#include "features/bootstrap/bootstrap_service.h"

#include "core/json/format_error.h"
#include "core/network/failure_messages.h"
#include "core/network/tarvio_api_client.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/file_system_error.h"

#include <QLoggingCategory>
#include <exception>

namespace {
Q_LOGGING_CATEGORY(lcBootstrap, "tarvio.bootstrap")
}

const QString BootstrapService::kUnknownMessage = FailureMessages::homeUnavailable();

BootstrapService::BootstrapService(PersistedStateStore store, HomeParser parser)
    : store(std::move(store)), parser(std::move(parser))
{ }

QString BootstrapService::friendlyMessageForCode(const QString &code)
{
    return FailureMessages::forCode(code, kUnknownMessage);
}

QCoro::Task<BootstrapResult> BootstrapService::loadBootstrapFromNetwork(std::optional<QString> storedApiBase)
{
    TarvioApiClient client(new HttpClient());
    std::exception_ptr failure;
    std::optional<BootstrapResult> result;
    try {
        result = co_await client.bootstrapHome(storedApiBase);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client.dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<bool> BootstrapService::saveBootstrapSnapshot(BootstrapResult result)
{
    try {
        // The file is read again now: while the home answer was awaited another client or the
        // home shell may have signed in or out, and the copy read before the network would bring
        // back the session as it was then. Only the base and the payload are this load's to change.
        PersistedState next = co_await store.load();
        next.apiBase = result.apiBase;
        next.homePayload = result.homeJson;
        co_await store.save(next);
        co_return true;
    } catch (const FileSystemError &e) {
        qCWarning(lcBootstrap) << "home snapshot not saved:" << e.message();
    } catch (const HomeDirNotFound &) {
        qCWarning(lcBootstrap) << "home snapshot not saved: no home folder";
    }
    co_return false;
}

std::optional<HomeViewData> BootstrapService::loadHomeFromCache(const PersistedState &state) const
{
    const QString payload = state.homePayload.value_or(QString()).trimmed();
    if (payload.isEmpty())
        return std::nullopt;
    try {
        HomeParser::Feed feed = parser.parseFeed(payload);
        return HomeViewData{state.apiBase.value_or(QString()), std::move(feed.rails), std::move(feed.sections)};
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

QCoro::Task<HomeViewData> BootstrapService::loadHome()
{
    const PersistedState loaded = co_await store.load();

    std::optional<TarvioApiException> failure;
    try {
        const BootstrapResult result = co_await loadBootstrapFromNetwork(loaded.apiBase);
        // Parse before keeping the payload: an answer that is not a usable feed never replaces the
        // last good copy.
        HomeParser::Feed feed =
            parser.parseFeed(std::string_view(result.homeUtf8.constData(), size_t(result.homeUtf8.size())));
        // A snapshot that cannot be written costs only the next offline start.
        co_await saveBootstrapSnapshot(result);
        co_return HomeViewData{result.apiBase, std::move(feed.rails), std::move(feed.sections)};
    } catch (const TarvioApiException &e) {
        failure = e.shownAs(friendlyMessageForCode(e.code));
    } catch (const FormatError &e) {
        qCWarning(lcBootstrap) << "home payload unusable:" << e.what();
        failure = TarvioApiException::withMessage(TarvioApiException::Kind::unreadableAnswer,
                                                  QStringLiteral("BOOTSTRAP_UNKNOWN"), kUnknownMessage);
    } catch (const HttpTransportError &) {
        failure = TarvioApiException::withMessage(TarvioApiException::Kind::network,
                                                  QStringLiteral("BOOTSTRAP_UNKNOWN"), kUnknownMessage);
    }
    // The stored copy goes with its stored base; a plain http one is not taken up with the session
    // while https is asked for: the start fails as an unreachable service does.
    if (!TarvioApiClient::isDowngradeFromOverride(loaded.apiBase)) {
        if (std::optional<HomeViewData> cached = loadHomeFromCache(loaded))
            co_return std::move(*cached);
    }
    throw *failure;
}
