#pragma once

#include "core/models/session.h"
#include "core/network/signed_request_input.h"
#include "core/network/tarvio_api_client.h"
#include "core/models/account_models.h"
#include "core/models/api_results.h"
#include "core/models/catalogue_models.h"
#include "core/models/support_models.h"
#include "core/models/library_models.h"
#include "core/models/plans_models.h"

#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

// The account, library and catalogue-list service of the web API: a thin asynchronous facade over
// one TarvioApiClient. Each operation builds one request (or a short chain of alternative routes),
// awaits the answer's text and reads it leniently (core/json/lenient.h) into a record. It
// keeps no cache, no timers and no retries of its own (the client retries); its only state is the
// client, which its maker disposes through dispose().
//
// Every operation takes the API base first and, where the user must be signed in, the Session last.
// It fails with the client's TarvioApiException when it does not handle the failure itself; a reply
// that arrives but cannot be read never throws (the reader gives its invalid-reply result).
// Operations trust the session they are given (callers test Session::isValid first), except
// fetchSubscribers.
//
// Adding an operation
// -------------------
// The operations live in several files, one per family (desktop_api_service_<family>.cpp); records
// go to core/models/<family>_models.h. To add one:
//  1. Declare it below in its family's block (a coroutine taking its parameters by value).
//  2. In the family's .cpp, describe its route as data, in the file's anonymous namespace:
//       const DesktopApiService::Endpoint kFetchThings{QStringLiteral("GET"), {QStringLiteral("/things")}};
//     Several paths with the default fallback try the next path on "HTTP_404" or "HTTP_400";
//     RouteFallback::OnNotFound moves on "HTTP_404" only; emptyCode is the failure of an empty path
//     list; pageSize is the page size the operation sends and judges hasMore by.
//  3. Build the request parts (query and headers as OrderedTextMap in the documented order, the body
//     with bodyText() from a boost::json::object whose keys keep their order, ids as numbers), then
//       const QString body = co_await send(kFetchThings, apiBase, parts);
//       co_return parseThings(body);
//     where parseThings is a public static member declared in the family's block (so it can be
//     exercised on its own), built on the Lenient readers, parseSimple and resolveHasMore.
//     Keep lambdas and braced lists out of co_await expressions (bind them first).
//  4. Test it against ScriptedServer (what was sent and what was read) and once against the sample API.
class DesktopApiService
{
public:
    // How a request moves on to the next of its routes.
    enum class RouteFallback {
        // Next route on "HTTP_404" or "HTTP_400".
        OnNotFoundOrBadRequest,
        // Next route on "HTTP_404" only.
        OnNotFound,
    };

    // One operation's route(s), as data.
    struct Endpoint
    {
        QString method;
        QStringList paths;
        RouteFallback fallback = RouteFallback::OnNotFoundOrBadRequest;
        // The failure of an empty path list (nothing is sent).
        QString emptyCode = QStringLiteral("ENDPOINT_UNAVAILABLE");
        // The page size a paged operation sends and uses for hasMore (0: not paged).
        int pageSize = 0;
    };

    // What goes with a request besides base, path and method.
    struct RequestParts
    {
        OrderedTextMap query;
        OrderedTextMap headers;
        std::optional<QString> bodyJson;
    };

    // Takes the client for the service's life; a new client over a new HTTP client when null.
    explicit DesktopApiService(std::unique_ptr<TarvioApiClient> client = nullptr);
    ~DesktopApiService();
    DesktopApiService(const DesktopApiService &) = delete;
    DesktopApiService &operator=(const DesktopApiService &) = delete;

    // Disposes the client (closing its HTTP client); no operation is called afterwards.
    QCoro::Task<> dispose();

    // --- Sign-in, registration, sign-out, session probe (desktop_api_service_auth.cpp) ---
    QCoro::Task<AuthLoginResult> login(QString apiBase, QString username, QString password);
    // Registers and, when the reply holds no session, signs in with the same user name and password.
    // (The web API's name for it is "register", a reserved word in C++.)
    QCoro::Task<AuthLoginResult> registerAccount(QString apiBase, QString username, QString email, QString password,
                                                 std::optional<QString> mobile = std::nullopt);
    QCoro::Task<SimpleActionResult> logout(QString apiBase, Session session);
    // True while the session stands; false only when the server's answer shows it has ended.
    // Never fails.
    QCoro::Task<bool> probeSession(QString apiBase, Session session);

    // --- Artists, charts, questions and public lists (desktop_api_service_catalogue.cpp) ---
    // career and gender: "any" leaves the filter out.
    QCoro::Task<PagedResult<ArtistDirectoryItem>> fetchArtists(QString apiBase, QString career, QString gender,
                                                               int page, QString search);
    QCoro::Task<PagedResult<TopChartItem>> fetchTopChart(QString apiBase, QStringList paths, int page);
    QCoro::Task<QList<FaqEntry>> fetchFaqs(QString apiBase);
    // The same over the caller's paths, tried in order.
    QCoro::Task<QList<FaqEntry>> fetchFaqs(QString apiBase, QStringList paths);
    QCoro::Task<PagedResult<UserListArchiveItem>> fetchListsArchive(QString apiBase, int page);
    static PagedResult<ArtistDirectoryItem> parseArtists(const QString &body, int page);
    static QString normalizeCareer(const QString &career);
    static PagedResult<TopChartItem> parseTopChart(const QString &body, int page);
    static QList<FaqEntry> parseFaqItems(const QString &body);
    static QList<UserListArchiveItem> parseListsArchiveItems(const QString &body);
    static std::optional<qint64> extractListIdFromPermalink(const QString &link);

    // --- Tickets, content requests and payments (desktop_api_service_support.cpp) ---
    QCoro::Task<PagedResult<SupportTicketSummary>> fetchSupportTickets(QString apiBase, int page, int pageSize,
                                                                       Session session);
    QCoro::Task<PagedResult<SupportTicketMessage>> fetchSupportTicketMessages(QString apiBase, int page,
                                                                              Session session, qint64 ticketId);
    QCoro::Task<SimpleActionResult> replyToSupportTicket(QString apiBase, QString message, Session session,
                                                         qint64 ticketId);
    QCoro::Task<SimpleActionResult> createSupportTicket(QString apiBase, int department, QString message,
                                                        Session session, QString title);
    QCoro::Task<PagedResult<ContentRequestRecord>> fetchContentRequests(QString apiBase, int page, Session session);
    QCoro::Task<QList<ContentRequestSearchResult>> searchContentRequests(QString apiBase, QString search,
                                                                         Session session);
    QCoro::Task<SimpleActionResult> createContentRequest(QString apiBase, QString imdbId, QString name, QString release,
                                                         Session session);
    QCoro::Task<PagedResult<PaymentHistoryRecord>> fetchPaymentHistory(QString apiBase, int page, Session session);
    static PagedResult<SupportTicketSummary> parseSupportTickets(const QString &body, int pageSize, int page);
    static PagedResult<SupportTicketMessage> parseSupportTicketMessages(const QString &body, int page);
    static PagedResult<ContentRequestRecord> parseContentRequests(const QString &body, int page);
    static QList<ContentRequestSearchResult> parseContentRequestSearch(const QString &body);
    static PagedResult<PaymentHistoryRecord> parsePaymentHistory(const QString &body, int page);
    static QString formatNumber(qint64 n);

    // --- Password recovery and easy login (desktop_api_service_recovery.cpp) ---
    // The recovery code goes out as a JSON integer (leading zeros are not sent; 0 when not a number).
    QCoro::Task<SimpleActionResult> sendRecoveryEmail(QString apiBase, QString email);
    QCoro::Task<SimpleActionResult> verifyRecoveryCode(QString apiBase, QString code, QString email);
    QCoro::Task<SimpleActionResult> changePassword(QString apiBase, QString code, QString email, QString newPassword);
    QCoro::Task<std::optional<EasyLoginQrData>> fetchEasyLoginQr(QString apiBase);
    QCoro::Task<EasyLoginCheckResult> checkEasyLogin(QString apiBase, QString code, QString token);
    static std::optional<EasyLoginQrData> parseEasyLoginQr(const QString &body);
    static EasyLoginCheckResult parseEasyLoginCheck(const QString &body);

    // --- Profile and user panel (desktop_api_service_account.cpp) ---
    QCoro::Task<std::optional<ProfileDetails>> fetchProfileDetails(QString apiBase, Session session);
    QCoro::Task<SimpleActionResult> saveProfileDetails(QString apiBase, QString displayName, QString email,
                                                       QString firstName, QString gender, QString lastName,
                                                       QString mobile, Session session);
    QCoro::Task<SimpleActionResult> changeProfilePassword(QString apiBase, QString newPassword,
                                                          QString repeatedPassword, Session session);
    QCoro::Task<std::optional<UserPanelOverview>> fetchUserPanel(QString apiBase, Session session);
    // The nine entries of the panel's menu when the server sends none.
    static QList<PanelMenuItem> defaultPanelMenuItems(bool isSubscriber);
    static std::optional<ProfileDetails> parseProfileDetails(const QString &body);
    static std::optional<UserPanelOverview> parseUserPanel(const QString &body);

    // --- Play settings (desktop_api_service_playset.cpp) ---
    QCoro::Task<std::optional<PlaysetState>> fetchPlayset(QString apiBase, Session session);
    QCoro::Task<bool> savePlaysetByKey(QString apiBase, QString key, QString value, Session session);
    static std::optional<PlaysetState> parsePlayset(const QString &body);
    static bool parsePlaysetSaveOk(const QString &body);

    // --- Subscription plans and discount codes (desktop_api_service_plans.cpp) ---
    // Sends the session only when it is valid.
    QCoro::Task<SubscribersResponse> fetchSubscribers(QString apiBase, std::optional<Session> session);
    QCoro::Task<DiscountApplyResult> applyDiscount(QString apiBase, QString code, qint64 planId, Session session);
    static SubscribersResponse parseSubscribers(const QString &body);
    static DiscountApplyResult parseDiscount(const QString &body);

    // --- Archive query, taxonomy, watchlist and watch history (desktop_api_service_library.cpp) ---
    // GET "/query" with the caller's map, unchanged and in order.
    QCoro::Task<QList<QueryMediaItem>> fetchArchiveQuery(QString apiBase, OrderedTextMap query);
    QCoro::Task<std::optional<TaxonomyData>> fetchTaxonomy(QString apiBase);
    QCoro::Task<WatchlistToggleResult> toggleWatchlist(QString apiBase, bool inWatchlistNow, qint64 postId,
                                                       Session session);
    // Sends the toggle for a title known to be in the watchlist.
    QCoro::Task<SimpleActionResult> removeFromWatchlist(QString apiBase, qint64 postId, Session session);
    QCoro::Task<PagedResult<QueryMediaItem>> fetchWatchlist(QString apiBase, int page, Session session);
    QCoro::Task<PagedResult<HistoryMediaItem>> fetchHistory(QString apiBase, int page, Session session);
    QCoro::Task<SimpleActionResult> removeFromHistory(QString apiBase, qint64 objectId, Session session);
    // Title entries of an archive query or the watchlist.
    static QList<QueryMediaItem> parseQueryItems(const QString &body);
    static std::optional<TaxonomyData> parseTaxonomy(const QString &body);
    // The watchlist state a toggle reply reports, when it reports one.
    static std::optional<bool> parseWatchlistState(const QString &body);
    static bool parseWatchlistRemoval(const QString &body);
    static QList<HistoryMediaItem> parseHistoryItems(const QString &body);

    // --- The user's own lists (desktop_api_service_lists.cpp) ---
    QCoro::Task<PagedResult<UserManagedList>> fetchUserManagedLists(QString apiBase, int page, Session session);
    QCoro::Task<QList<QueryMediaItem>> fetchUserManagedListItems(QString apiBase, qint64 listId, Session session);
    QCoro::Task<SimpleActionResult> createUserManagedList(QString apiBase, QString description, QString title,
                                                          UserManagedListType type, Session session);
    QCoro::Task<SimpleActionResult> editUserManagedList(QString apiBase, QString description, qint64 listId,
                                                        QString title, UserManagedListType type, Session session);
    QCoro::Task<SimpleActionResult> deleteUserManagedList(QString apiBase, qint64 listId, Session session);
    QCoro::Task<SimpleActionResult> addUserManagedListItem(QString apiBase, qint64 postId, qint64 listId,
                                                           Session session);
    QCoro::Task<SimpleActionResult> removeUserManagedListItem(QString apiBase, qint64 postId, qint64 listId,
                                                              Session session);
    static PagedResult<UserManagedList> parseUserManagedLists(const QString &body, int page);
    static QList<QueryMediaItem> parseUserManagedListItems(const QString &body);

    // --- Frame: the request routines and the shared readers ---
    // One signed request; the body text of a successful answer. Failures propagate unchanged.
    QCoro::Task<QString> signedRequest(QString apiBase, QString path, QString method, RequestParts parts);
    // Sends along the endpoint's routes as its fallback rule says; the first successful body.
    QCoro::Task<QString> send(Endpoint endpoint, QString apiBase, RequestParts parts);
    // An action of the signed-in user: send, the reply read by parseSimple with the session's user id.
    QCoro::Task<SimpleActionResult> sendAction(Endpoint endpoint, QString apiBase, RequestParts parts, Session session);

    // "x-qz-user-id" and "x-qz-session", in that order.
    static OrderedTextMap sessionHeaders(const Session &session);
    // The session headers with the query "userID" and "userId" (both the user id as text).
    static RequestParts userParts(const Session &session);
    // The session headers with the query "userID", "page" and "per_page", in that order.
    static RequestParts pageParts(const Session &session, int page, int pageSize);
    // The session headers with the body's compact JSON text.
    static RequestParts bodyParts(const Session &session, const boost::json::object &body);
    // The compact JSON text of a body (keys in insertion order).
    static QString bodyText(const boost::json::object &body);
    // 404 for "HTTP_404"; none for "HTTP_", "HTTP_x" or any other code.
    static std::optional<int> statusCodeFromException(const QString &code);
    // An action reply: the root's first present "flag"/"status"/"success"/"ok" decides.
    static SimpleActionResult parseSimple(const QString &body);
    // Whether another page may follow, from a pagination object or the number of entries kept.
    static bool resolveHasMore(int page, qsizetype kept, const boost::json::object *pagination, int pageSize);
    // A sign-in reply (also the easy login's confirmation).
    static AuthLoginResult parseLogin(const QString &body);

    // The fixed text of a reply that cannot be read.
    static const QString kInvalidReply;

private:
    std::unique_ptr<TarvioApiClient> m_client;
};

// The Persian message a screen shows for a failure of this service; fallback for anything that is not
// a known transport failure.
QString desktopFriendlyError(const std::exception &error, const QString &fallback);
QString desktopFriendlyError(const std::exception_ptr &error, const QString &fallback);
